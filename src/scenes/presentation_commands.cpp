#include "scenes/presentation_commands.h"

#include <algorithm>

#include "engine/message_format.h"
#include "engine/overlays.h"
#include "data/database.h"
#include "graphics/font.h"
#include "scenes/stage_pictures.h"
#include "sound/sound_system.h"

namespace {
constexpr int kTypeMessage = 19, kTypeEffect = 29, kTypePicture = 32, kTypeSound = 35, kTypeMusic = 36, kTypeBackground = 34;
constexpr int kStageMusicSlot = 4;

int32_t P(const std::vector<int32_t>& p, size_t i) { return i < p.size() ? p[i] : 0; }

// The command's type in the flow numbering (item type k >= 2 is flow type k + 15).
int TypeOf(const cFlowCmd& cmd) {
  if (cmd.m_nFamily == 0) return cmd.m_nType;
  return cmd.m_nType >= 2 ? cmd.m_nType + 15 : -1;
}
}  // namespace

void MeasureMessage(sOverlay& o) {
  Font* font = GameFont(FONT_16);
  if (!font || !font->Created()) {
    o.w = static_cast<int>(std::min<size_t>(o.text.size(), 4096)) * 8;
    o.h = 16;
  } else {
    const TextSize s = MeasureString(*font, o.text);
    o.w = s.width;
    o.h = s.height;
  }
  if (o.window) o.w += kMessageLeftMargin;
}

int cPresentFlowEngine::OtherCommand(cStageWorld& w, cChara& c, cFlowRun& run, cCmdRun& cr, const cFlowCmd& cmd) {
  // Each of these acts on its first update; the rest of the command's time passes idle.
  if (cr.counter != 0) return 0;
  const auto& p = cmd.m_Params;
  switch (TypeOf(cmd)) {
    case kTypeMessage:
      Message(w, c, run, cmd);
      break;
    case kTypePicture:
      Picture(w, c, cmd);
      break;
    case kTypeEffect:
      Effect(w, c, cmd);
      break;
    case kTypeBackground:
      Background(w, P(p, 0), P(p, 1));
      break;
    case kTypeSound:
      if (!cmd.m_nSoundOnScreenOnly || c.m_bOnScreen) PlayCommandSound(w, c, P(p, 0));
      break;
    case kTypeMusic:
      if (cSoundSystem* sound = GameSound()) sound->ChangeMusic(kStageMusicSlot, std::max(0, P(p, 0)), P(p, 1) != 0);
      break;
    default:
      break;
  }
  return 0;
}

int ScaledSide(int side, int scale) {
  if (side <= 0 || scale <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(int64_t{side} * scale / 100, int64_t{1} << 28));
}

void cPresentFlowEngine::Picture(cStageWorld& w, cChara& c, const cFlowCmd& cmd) {
  cOverlayList& list = w.m_Overlays;
  if (list.InWaitLoop()) return;
  const auto& p = cmd.m_Params;
  const int number = P(p, 0);
  const bool replace = P(p, 12) != 0;
  if (number == 0 && !replace) {
    list.RemoveKind(OVERLAY_PICTURE);
    return;
  }
  sOverlay* shown = replace ? list.FindById(OVERLAY_PICTURE, P(p, 13)) : nullptr;
  DDSURFACEDATA* pic = StagePictures().Get(number);
  sOverlay o;
  o.kind = OVERLAY_PICTURE;
  o.id = P(p, 13);
  o.picture = number;
  o.layer = P(p, 6) == 0 ? 0 : 1;
  o.scale = P(p, 7);
  o.w = pic ? ScaledSide(pic->nWidth, o.scale) : 0;
  o.h = pic ? ScaledSide(pic->nHeight, o.scale) : 0;
  o.posMode = std::clamp(P(p, 1), 0, 4);
  o.bx = P(p, 2);
  o.by = P(p, 3);
  o.ox = P(p, 4);
  o.oy = P(p, 5);
  o.timeMode = std::clamp(P(p, 8), 0, 2);
  o.remaining = P(p, 14) ? 1 : std::clamp<int64_t>(int64_t{P(p, 9)} * 6, 0, 1000000000);
  o.fixedToScreen = P(p, 11) != 0;
  // Its stage position, placed as effects are, with the scaled size.
  const double camX = w.m_Camera[0].m_dPos, camY = w.m_Camera[1].m_dPos;
  const cChara* anchor = o.posMode == 1 ? &c : (o.posMode == 2 ? w.Player() : nullptr);
  switch (o.posMode) {
    case 1:
    case 2:
      if (!anchor) return;
      o.stageX = anchor->m_dLeft + anchor->m_nWidth / 2 - o.w / 2 + o.ox;
      o.stageY = anchor->m_dTop + anchor->m_nHeight / 2 - o.h / 2 + o.oy;
      break;
    case 3:
      o.stageX = camX + 32.0 * o.bx + o.ox;
      o.stageY = camY + 32.0 * o.by + o.oy;
      break;
    case 4:
      o.stageX = 32.0 * (o.bx + kOverlayOriginBlock) + o.ox;
      o.stageY = 32.0 * (o.by + kOverlayOriginBlock) + o.oy;
      break;
    default:
      o.stageX = camX + 320 - o.w / 2 + o.ox;
      o.stageY = camY + 240 - o.h / 2 + o.oy;
      break;
  }
  if (P(p, 10) != 0 && (o.timeMode == OVERLAY_UNTIL_KEY || o.timeMode == OVERLAY_TIMED)) {
    sStageWait sw;
    sw.uid = list.NewUid();
    sw.untilKey = o.timeMode == OVERLAY_UNTIL_KEY;
    o.uid = list.NewUid();
    o.waitUid = sw.uid;
    sw.overlayUid = o.uid;
    list.AddWait(w, sw);
  }
  // The screen position of its creation, which a picture fixed to the screen keeps.
  o.x = static_cast<int>(std::clamp(o.stageX - camX, -1e9, 1e9));
  o.y = static_cast<int>(std::clamp(o.stageY - camY, -1e9, 1e9));
  o.placed = true;
  if (shown) {
    const size_t index = static_cast<size_t>(shown - list.m_List.data());
    list.RemoveUid(shown->uid);
    list.Add(std::move(o), index);
  } else {
    list.Add(std::move(o));
  }
}

void cPresentFlowEngine::Effect(cStageWorld& w, cChara& c, const cFlowCmd& cmd) {
  cOverlayList& list = w.m_Overlays;
  if (list.InWaitLoop()) return;
  const auto& p = cmd.m_Params;
  const int number = P(p, 0);
  if (number == 0) {
    list.m_Effects.clear();
    return;
  }
  const auto& effects = Database().m_Effects;
  if (number < 1 || static_cast<size_t>(number) >= effects.size()) return;
  const cEffectRecord& rec = effects[static_cast<size_t>(number)];
  sEffectOverlay e;
  e.number = number;
  // The size at the scale, rounded half away from zero.
  auto scaled = [&](int side) {
    const int64_t t = int64_t{side} * P(p, 6);
    const int64_t r = (t >= 0 ? t + 50 : t - 50) / 100;
    return static_cast<int>(std::clamp<int64_t>(r, 0, int64_t{1} << 28));
  };
  e.w = scaled(rec.m_nWidth);
  e.h = scaled(rec.m_nHeight);
  const int ox = P(p, 4), oy = P(p, 5), bx = P(p, 2), by = P(p, 3);
  const double camX = w.m_Camera[0].m_dPos, camY = w.m_Camera[1].m_dPos;
  switch (P(p, 1)) {
    case 1:
    case 2: {
      const cChara* who = P(p, 1) == 1 ? &c : w.Player();
      if (!who) return;
      e.stageX = who->m_dLeft + who->m_nWidth / 2 - e.w / 2 + ox;
      e.stageY = who->m_dTop + who->m_nHeight / 2 - e.h / 2 + oy;
      break;
    }
    case 3:
      e.stageX = camX + 32.0 * bx + ox;
      e.stageY = camY + 32.0 * by + oy;
      break;
    case 4:
      e.stageX = 32.0 * (bx + kOverlayOriginBlock) + ox;
      e.stageY = 32.0 * (by + kOverlayOriginBlock) + oy;
      break;
    default:
      e.stageX = camX + 320 - e.w / 2 + ox;
      e.stageY = camY + 240 - e.h / 2 + oy;
      break;
  }
  if (!list.StartEffect(e)) return;
  if (P(p, 7) != 0) {
    // The stage waits for as long as the effect's frames last.
    int64_t frames = 0;
    for (const cEffectFrameRecord& f : rec.m_Frames) frames += std::max<int64_t>(0, f.m_nTime) * 6;
    if (frames > 0) {
      sStageWait sw;
      sw.frames = std::min<int64_t>(frames, 1000000000);
      sw.effectUid = e.uid;
      list.AddWait(w, sw);
    }
  }
}

void cPresentFlowEngine::Background(cStageWorld& w, int number, int op) {
  if (number < 1 || static_cast<size_t>(number) > w.m_BackShown.size()) return;
  uint8_t& shown = w.m_BackShown[static_cast<size_t>(number - 1)];
  if (op == 0) shown = 1;
  else if (op == 1) shown = 0;
  else if (op == 2) shown = shown ? 0 : 1;
}

void cPresentFlowEngine::Message(cStageWorld& w, cChara& c, cFlowRun& run, const cFlowCmd& cmd) {
  cOverlayList& list = w.m_Overlays;
  if (list.InWaitLoop()) return;
  const auto& p = cmd.m_Params;
  const bool replace = P(p, 12) != 0, erase = P(p, 15) != 0;
  const int id = P(p, 13);
  sOverlay* shown = replace ? list.FindById(OVERLAY_MESSAGE, id) : nullptr;
  if (erase) {
    if (shown) list.RemoveUid(shown->uid);
    return;
  }
  sOverlay o;
  o.kind = OVERLAY_MESSAGE;
  o.id = id;
  o.source = cmd.m_Text;
  o.fields = P(p, 9) != 0;
  o.text = o.fields ? FormatVariableFields(o.source, w.m_CommonVars, w.m_StageVars) : o.source;
  o.window = P(p, 14) != 0;
  o.refresh = P(p, 11) != 0 && o.fields ? std::max(0, P(p, 16)) : 0;
  o.posMode = std::clamp(P(p, 0), 0, 8);
  o.bx = P(p, 1);
  o.by = P(p, 2);
  o.ox = P(p, 3);
  o.oy = P(p, 4);
  o.keepInside = P(p, 5) != 0;
  o.fixedToScreen = P(p, 10) != 0;
  o.timeMode = std::clamp(P(p, 6), 0, 2);
  o.remaining = P(p, 17) ? 1 : std::clamp<int64_t>(int64_t{P(p, 7)} * 6, 0, 1000000000);
  if (o.posMode >= 1 && o.posMode <= 3) o.anchor = {c.m_nId, w.m_nSetupSerial};
  if (o.posMode >= 4 && o.posMode <= 6)
    if (const cPlayerChara* pl = w.Player()) o.anchor = {pl->m_nId, w.m_nSetupSerial};
  // A message that continues the one before it (the flow's last command, or an earlier
  // message of the same item list) neither zooms open nor sounds.
  const bool continues = run.messageWait;
  o.zoom = o.timeMode == OVERLAY_UNTIL_KEY && !continues ? 0 : -1;
  list.Measure(o);
  const bool wait = P(p, 8) != 0 && (o.timeMode == OVERLAY_UNTIL_KEY || o.timeMode == OVERLAY_TIMED);
  // In a flow the mark is the flow's own: set as a blocking message waiting for the key
  // finishes. In an item list any message the list has shown makes the next a sequel.
  if (cmd.m_nFamily == 1) run.messageWait = true;
  sStageWait sw;
  if (wait) {
    sw.uid = list.NewUid();
    sw.untilKey = o.timeMode == OVERLAY_UNTIL_KEY;
    sw.sound = sw.untilKey && !continues;
  }
  if (shown && shown->w == o.w && shown->h == o.h) {
    // Same size: the shown message becomes the new one where it stands, in its place in
    // the list: text, time and placement are the new command's; only its opening zoom
    // goes on as it was.
    const bool moved = shown->posMode != o.posMode || shown->bx != o.bx || shown->by != o.by ||
                       shown->ox != o.ox || shown->oy != o.oy || shown->keepInside != o.keepInside ||
                       shown->fixedToScreen != o.fixedToScreen || shown->anchor.id != o.anchor.id ||
                       shown->anchor.setup != o.anchor.setup;
    shown->source = std::move(o.source);
    shown->text = std::move(o.text);
    shown->fields = o.fields;
    shown->refresh = o.refresh;
    shown->window = o.window;
    ++shown->textSerial;
    shown->timeMode = o.timeMode;
    shown->remaining = o.remaining;
    shown->posMode = o.posMode;
    shown->bx = o.bx;
    shown->by = o.by;
    shown->ox = o.ox;
    shown->oy = o.oy;
    shown->keepInside = o.keepInside;
    shown->fixedToScreen = o.fixedToScreen;
    shown->anchor = o.anchor;
    // A new placement finds its first frame's position again.
    if (moved) shown->placed = false;
    if (wait) {
      // Waited for now: the wait runs on this message and its time.
      shown->waitUid = sw.uid;
      sw.overlayUid = shown->uid;
      list.AddWait(w, sw);
    }
    return;
  }
  if (wait) {
    o.uid = list.NewUid();
    o.waitUid = sw.uid;
    sw.overlayUid = o.uid;
    list.AddWait(w, sw);
  }
  // Placed with the stage's other overlays after the frame: its first frame is the one
  // it is first drawn in.
  if (shown) {
    const size_t index = static_cast<size_t>(shown - list.m_List.data());
    list.RemoveUid(shown->uid);
    list.Add(std::move(o), index);
  } else {
    list.Add(std::move(o));
  }
}
