/*
 * Keeps the stage's message and picture overlays, a front-first queue of waits, and the running
 * effects. WaitFrame handles a frozen frame and AfterPlayFrame handles a play frame. Each of them
 * turns the held buttons into fresh presses through m_nPrevButtons, starts the front wait and ends
 * with Place. Place shows an overlay tied to a wait (by waitUid) only while that wait is the
 * started front one, and drops messages whose anchor character is gone. AdvanceEffects steps each
 * effect through its database sequence and rebuilds the list with only the effects still playing.
 */
#include "engine/overlays.h"

#include <algorithm>
#include <cmath>

#include "data/database.h"
#include "engine/message_format.h"
#include "engine/stage_world.h"

namespace {
constexpr int kProgressKey = 1;   // button 1 ends a wait for the progress key
constexpr int kSoundMessage = 11;
constexpr int kZoomFrames = 9;

// Truncates toward zero: world 100.7 with camera 50 gives 50.
int ToScreen(double world, double camera) { return static_cast<int>(world - camera); }
}  // namespace

// m_nNextUid is not reset, so uids stay unique across clears. Clearing the button memory makes a
// button still held count as a press on the next frame.
void cOverlayList::Clear() {
  m_List.clear();
  m_Effects.clear();
  m_Waits.clear();
  m_nPrevButtons = 0;
}

// Returns the first match; the pointer lives only until the list is next added to or erased from.
sOverlay* cOverlayList::FindById(int kind, int id) {
  for (sOverlay& o : m_List)
    if (o.kind == kind && o.id == id) return &o;
  return nullptr;
}

sOverlay* cOverlayList::FindByUid(int uid) {
  for (sOverlay& o : m_List)
    if (o.uid == uid) return &o;
  return nullptr;
}

void cOverlayList::RemoveUid(int uid) {
  m_List.erase(std::remove_if(m_List.begin(), m_List.end(), [uid](const sOverlay& o) { return o.uid == uid; }),
               m_List.end());
}

void cOverlayList::RemoveKind(int kind) {
  m_List.erase(std::remove_if(m_List.begin(), m_List.end(), [kind](const sOverlay& o) { return o.kind == kind; }),
               m_List.end());
}

// A uid of 0 is replaced by a fresh one; any index at or past the end appends. The returned
// reference is invalidated by the next insertion.
sOverlay& cOverlayList::Add(sOverlay o, size_t index) {
  if (o.uid == 0) o.uid = NewUid();
  if (index >= m_List.size()) {
    m_List.push_back(std::move(o));
    return m_List.back();
  }
  return *m_List.insert(m_List.begin() + static_cast<std::ptrdiff_t>(index), std::move(o));
}

void cOverlayList::Measure(sOverlay& o) {
  if (o.kind != OVERLAY_MESSAGE) return;
  if (m_Measure) {
    m_Measure(o);
    return;
  }
  // The text is capped at 4096 bytes, so a 10-byte text measures 80 by 16 dots; pictures keep
  // their size untouched.
  o.w = static_cast<int>(std::min<size_t>(o.text.size(), 4096)) * 8;
  o.h = 16;
}

void cOverlayList::AddWait(cStageWorld& w, sStageWait wait) {
  if (wait.uid == 0) wait.uid = NewUid();
  const bool first = m_Waits.empty();
  m_Waits.push_back(wait);
  // Only a wait queued onto an empty queue sounds here; later ones sound when StartWait reaches
  // them at the front.
  if (first) SoundWait(w);
}

void cOverlayList::SoundWait(cStageWorld& w) {
  if (m_Waits.empty()) return;
  sStageWait& wait = m_Waits.front();
  if (wait.sound && !wait.sounded) w.Hooks().PlaySound(w, kSoundMessage);
  // Marked even when the wait has no sound, so the opening sound plays at most once per wait.
  wait.sounded = true;
}

void cOverlayList::StartWait(cStageWorld& w) {
  if (m_Waits.empty() || m_Waits.front().started) return;
  m_Waits.front().started = true;
  SoundWait(w);
}

bool cOverlayList::WaitFrame(cStageWorld& w, uint16_t buttons, bool& keyEnded) {
  keyEnded = false;
  // Computed before the empty check so the button memory stays current; a key held down never
  // counts twice.
  const uint16_t pressed = static_cast<uint16_t>(buttons & ~m_nPrevButtons);
  m_nPrevButtons = buttons;
  if (m_Waits.empty()) return false;
  StartWait(w);
  sStageWait& wait = m_Waits.front();
  // The stage stands still while it waits, its effects too; only the effect an effect's
  // wait is waiting for plays on, or the wait would outlast an effect that never moves.
  if (wait.effectUid) AdvanceEffects(wait.effectUid);
  bool ended = false;
  sOverlay* o = wait.overlayUid ? FindByUid(wait.overlayUid) : nullptr;
  // The opening zoom keeps counting while the stage is frozen and stops once it passes 9.
  if (o && o->zoom >= 0 && o->zoom <= kZoomFrames) ++o->zoom;
  if (wait.overlayUid && !o) {
    ended = true;  // its overlay is gone (its anchor left)
  } else if (wait.untilKey) {
    ended = (pressed & kProgressKey) != 0;
    keyEnded = ended;
  } else if (o) {
    // Only the overlay waited for counts its time in frozen frames.
    if (--o->remaining <= 0) ended = true;
  } else {
    // A plain wait of 1 frame ends in its first frame.
    ended = --wait.frames <= 0;
  }
  if (ended) {
    if (wait.overlayUid) RemoveUid(wait.overlayUid);
    m_Waits.pop_front();
    // The next wait starts in this same frame, so its opening sound is not delayed.
    StartWait(w);
  }
  Place(w);
  return ended;
}

void cOverlayList::AfterPlayFrame(cStageWorld& w, uint16_t buttons, bool advanced) {
  const uint16_t pressed = static_cast<uint16_t>(buttons & ~m_nPrevButtons);
  m_nPrevButtons = buttons;
  if (!advanced) {
    // A game wait's frozen frame: nothing counts.
    Place(w);
    return;
  }
  StartWait(w);
  AdvanceEffects();
  // StartWait above has just started the front wait, so this matches the started-wait rule Place
  // uses.
  const int activeWait = m_Waits.empty() ? 0 : m_Waits.front().uid;
  std::vector<int> gone;
  for (sOverlay& o : m_List) {
    if (o.waitUid && o.waitUid != activeWait) continue;  // not shown yet
    if (o.zoom >= 0 && o.zoom <= kZoomFrames) ++o.zoom;
    // Uses the world frame counter: refresh 30 re-evaluates when m_nFrame is a multiple of 30. The
    // serial bumps only when the text really changes.
    if (o.kind == OVERLAY_MESSAGE && o.fields && o.refresh > 0 && w.m_nFrame % o.refresh == 0) {
      std::string text = FormatVariableFields(o.source, w.m_CommonVars, w.m_StageVars);
      if (text != o.text) {
        o.text = std::move(text);
        ++o.textSerial;
        Measure(o);
      }
    }
    // A waited-for overlay counts its time in the wait's own frames.
    if (o.timeMode == OVERLAY_TIMED && !o.waitUid) {
      // Remaining 3 counts down 3→2→1→0 and is removed on the fourth frame. The uids are gathered
      // first, so nothing is erased while the loop iterates.
      if (o.remaining <= 0) gone.push_back(o.uid);
      else --o.remaining;
    } else if (o.timeMode == OVERLAY_UNTIL_KEY && !o.waitUid && (pressed & kProgressKey)) {
      gone.push_back(o.uid);
    }
  }
  for (int uid : gone) RemoveUid(uid);
  Place(w);
}

bool cOverlayList::StartEffect(sEffectOverlay& run) {
  const auto& seqs = Database().m_EffectSequences;
  // Index 0 is never a valid effect; a negative first value is the end code, so such an effect
  // never starts.
  if (run.number < 1 || static_cast<size_t>(run.number) >= seqs.size()) return false;
  const auto& seq = seqs[static_cast<size_t>(run.number)];
  if (seq.empty() || seq[0].value < 0) return false;
  run.uid = NewUid();
  run.step = 0;
  run.counter = 0;
  run.value = seq[0].value;
  run.fresh = true;
  // A copy is stored; the caller's run keeps the uid so a wait can name it.
  m_Effects.push_back(run);
  return true;
}

void cOverlayList::AdvanceEffects(int onlyUid) {
  const auto& seqs = Database().m_EffectSequences;
  std::vector<sEffectOverlay> kept;
  kept.reserve(m_Effects.size());
  for (sEffectOverlay& e : m_Effects) {
    // Effects whose number no longer indexes the database are dropped.
    if (e.number < 1 || static_cast<size_t>(e.number) >= seqs.size()) continue;
    if ((onlyUid != 0 && e.uid != onlyUid) || e.fresh) {
      // Not this one's turn, or it has not yet been drawn once.
      if (onlyUid == 0 || e.uid == onlyUid) e.fresh = false;
      kept.push_back(e);
      continue;
    }
    const auto& seq = seqs[static_cast<size_t>(e.number)];
    // As an animation ticks: a step lasts its frames (at least one); the end code takes
    // the effect away.
    if (static_cast<size_t>(e.step) >= seq.size()) continue;
    // A step of 0 or 1 frames advances on every call. Frames 3 advances after the third call, with
    // counter 1, 2, 3.
    if (++e.counter >= seq[static_cast<size_t>(e.step)].frames) {
      e.counter = 0;
      ++e.step;
    }
    // Running past the sequence or onto a negative value removes the effect.
    if (static_cast<size_t>(e.step) >= seq.size() || seq[static_cast<size_t>(e.step)].value < 0) continue;
    e.value = seq[static_cast<size_t>(e.step)].value;
    kept.push_back(e);
  }
  m_Effects.swap(kept);
}

bool cOverlayList::AnchorBox(cStageWorld& w, const sOverlay& o, double& l, double& t, double& r, double& b) const {
  // A handle from an earlier set-up is rejected, even if its id has been reused since.
  if (o.anchor.id == 0 || o.anchor.setup != w.m_nSetupSerial) return false;
  const cChara* c = w.FindChara(o.anchor.id);
  if (!c) {
    const cPlayerChara* p = w.Player();
    if (p && p->m_nId == o.anchor.id) c = p;
  }
  if (!c || c->m_bRemove) return false;
  l = c->m_dLeft;
  t = c->m_dTop;
  // r and b receive the width and height, not the right and bottom edges.
  r = c->m_nWidth;
  b = c->m_nHeight;
  return true;
}

void cOverlayList::Place(cStageWorld& w) {
  // Unlike AfterPlayFrame, this requires the front wait to be started, so overlays of a queued but
  // unstarted wait stay hidden.
  const int activeWait = m_Waits.empty() || !m_Waits.front().started ? 0 : m_Waits.front().uid;
  std::vector<int> orphans;
  for (sOverlay& o : m_List) {
    o.hidden = o.waitUid != 0 && o.waitUid != activeWait;
    const bool anchored = o.kind == OVERLAY_MESSAGE && o.posMode >= 1 && o.posMode <= 6;
    double l, t, bw, bh;
    // An anchored message that lost its anchor is removed even while hidden.
    if (anchored && !AnchorBox(w, o, l, t, bw, bh)) {
      orphans.push_back(o.uid);
      continue;
    }
    // A message waiting for its turn has no first frame yet: it is placed when shown.
    if (!o.hidden) PlaceOne(w, o);
  }
  for (int uid : orphans) RemoveUid(uid);
}

void cOverlayList::PlaceOne(cStageWorld& w, sOverlay& o) {
  const double camX = w.m_Camera[0].m_dPos, camY = w.m_Camera[1].m_dPos;
  if (o.kind == OVERLAY_PICTURE) {
    // A picture is made at a stage position; it scrolls with the stage, or keeps the
    // screen position of its first frame.
    if (!(o.fixedToScreen && o.placed)) {
      // The clamp keeps the int conversion in range however far the camera is.
      o.x = static_cast<int>(std::clamp(o.stageX - camX, -1e9, 1e9));
      o.y = static_cast<int>(std::clamp(o.stageY - camY, -1e9, 1e9));
      o.placed = true;
    }
    return;
  }
  const int W = o.w, H = o.h;
  // Modes 0 and 7, and overlays fixed to the screen, are computed once; anchored and mode 8
  // overlays are recomputed every frame.
  const bool stays = o.fixedToScreen || o.posMode == 0 || o.posMode == 7;
  if (!(stays && o.placed)) {
    int x = 0, y = 0;
    switch (o.posMode) {
      case 1: case 2: case 3: case 4: case 5: case 6: {
        double l = 0, t = 0, bw = 0, bh = 0;
        // Place lets only messages with a live anchor reach this case, so the box is filled.
        AnchorBox(w, o, l, t, bw, bh);
        const int left = ToScreen(l, camX), top = ToScreen(t, camY);
        const int width = static_cast<int>(bw), height = static_cast<int>(bh);
        // Centred on the anchor: left 100, width 32 and W 64 give x = 100 + 16 - 32 = 84.
        x = left + width / 2 - W / 2 + o.ox;
        // Modes 1 and 4 sit above the anchor, 2 and 5 below it with a one-dot gap, and 3 and 6 are
        // centred on it.
        const int row = (o.posMode - 1) % 3;
        if (row == 0) y = top - H + o.oy;
        else if (row == 1) y = top + height + 1 + o.oy;
        else y = top + height / 2 - H / 2 + o.oy;
        break;
      }
      case 7:
        // Screen blocks of 32 dots.
        x = 32 * o.bx + o.ox;
        y = 32 * o.by + o.oy;
        break;
      case 8:
        // Stage blocks counted from the origin block: bx 0 is stage x 320, less the camera.
        x = static_cast<int>(32.0 * (o.bx + kOverlayOriginBlock) + o.ox - camX);
        y = static_cast<int>(32.0 * (o.by + kOverlayOriginBlock) + o.oy - camY);
        break;
      default:
        // Centred on the 640 by 480 screen: W 200 gives x 220.
        x = 320 - W / 2 + o.ox;
        y = 240 - H / 2 + o.oy;
        break;
    }
    o.x = x;
    o.y = y;
    if (!o.placed) {
      o.placed = true;
      // The first frame's stage position is what modes 0 and 7 scroll with afterwards.
      o.stageX = x + camX;
      o.stageY = y + camY;
    }
  }
  // Modes 0 and 7 not fixed to the screen keep the stage position of their first frame.
  if (!o.fixedToScreen && (o.posMode == 0 || o.posMode == 7)) {
    o.x = static_cast<int>(o.stageX - camX);
    o.y = static_cast<int>(o.stageY - camY);
  }
  if (o.keepInside) {
    if (o.x < 0) o.x = 0;
    else if (o.x + W >= 639) o.x = 640 - W;
    if (o.y < 20) o.y = 20;
    else if (o.y + H >= 479) o.y = 480 - H;
  }
}
