// Characters' animations as the stage runs them. Everything here is stepped by the
// engine, once per frame, so what a character shows is part of the stage's state.
#include "engine/chara_anim.h"

#include <algorithm>

#include "base/report.h"
#include "data/database.h"
#include "data/flow_records.h"

namespace {

constexpr int kTypeJump = 10, kTypeSword = 12;

// A database sequence as the sequence player takes it. Stored values may be anything:
// a control code that names an animation the list does not have, or one the list cannot
// step past, holds the last picture instead, so no stage can step outside a list. A list
// with no picture before its end code has nothing to show: empty for a playback, one
// blank picture for an animation of a set.
std::vector<ANIMSTEP> ToSteps(const cAnimSequence& seq, size_t animCount, bool ofSet) {
  std::vector<ANIMSTEP> out;
  for (const cAnimSeqStep& s : seq) {
    ANIMSTEP st{s.value, s.frames, s.lock & 0xFF};
    if (st.value < 0) {
      const bool jumpOk = st.value == ANIM_JUMP && st.frames >= 0 && static_cast<size_t>(st.frames) < animCount;
      const bool endOk = st.value == ANIM_END && !ofSet;
      if (!(st.value == ANIM_HOLD || st.value == ANIM_LOOP || jumpOk || endOk)) st.value = ANIM_HOLD;
      if (out.empty()) {
        if (!ofSet) return {};
        out.push_back(ANIMSTEP{0, 0, 1});
      }
      out.push_back(st);
      return out;
    }
    out.push_back(st);
  }
  if (out.empty()) {
    if (!ofSet) return {};
    out.push_back(ANIMSTEP{0, 0, 1});
  }
  out.push_back(ANIMSTEP{ANIM_HOLD, 0, 0});
  return out;
}

// The lead-in: the pictures before the first locked one. An animation with no locked
// picture has none (it starts with its command), rather than being all lead-in and
// skipped whole on a flow's first command.
int LeadSteps(const std::vector<ANIMSTEP>& steps) {
  for (size_t i = 0; i < steps.size() && steps[i].value >= 0; ++i)
    if (steps[i].lock) return static_cast<int>(i);
  return 0;
}

int LeadFrames(const std::vector<ANIMSTEP>& steps) {
  int64_t sum = 0;
  for (int i = 0; i < LeadSteps(steps); ++i) sum += std::max(0, steps[static_cast<size_t>(i)].frames);
  return static_cast<int>(std::min<int64_t>(sum, 1000000000));
}

const cAnimSequence* AnimeSeq(int number) {
  const auto& seqs = Database().m_AnimeSequences;
  if (number < 0 || static_cast<size_t>(number) >= seqs.size()) return nullptr;
  return &seqs[static_cast<size_t>(number)];
}

void Change(cChara& c, int slot) {
  if (slot >= 0 && static_cast<size_t>(slot) < c.m_Anim.Count()) c.m_Anim.AnimChange(slot, true);
}

sAnimPlayback& Push(cChara& c, std::vector<ANIMSTEP> steps, int number, int tag) {
  sAnimPlayback pb;
  pb.anim.AnimSetup(std::vector<std::vector<ANIMSTEP>>{std::move(steps)});
  pb.anim.AnimStart(0, true);
  pb.number = number;
  pb.tag = tag;
  pb.serial = ++c.m_nPlaybackSerial;
  pb.value = pb.anim.AnimValue();
  c.m_Playbacks.push_back(std::move(pb));
  return c.m_Playbacks.back();
}

}  // namespace

bool SetAnimeSet(cChara& c, int set) {
  const auto& sets = Database().m_AnimeSets;
  if (set < 0 || static_cast<size_t>(set) >= sets.size()) return false;
  const std::vector<cAnimSequence> seqs = AnimeSetSequences(sets[static_cast<size_t>(set)]);
  std::vector<std::vector<ANIMSTEP>> anims;
  anims.reserve(seqs.size());
  for (const cAnimSequence& s : seqs) anims.push_back(ToSteps(s, seqs.size(), true));
  const int slot = c.m_Anim.Count() ? c.m_Anim.Current() : (c.Flying() ? kAnimHover : kAnimStand);
  c.m_Anim.AnimSetup(anims);
  if (static_cast<size_t>(slot) < c.m_Anim.Count()) c.m_Anim.AnimStart(slot, true);
  c.m_nAnimValue = c.m_Anim.AnimValue();
  c.m_Info.m_nAnimeSet = static_cast<int16_t>(set);
  return true;
}

void ChooseMoveAnim(cChara& c) {
  const bool fly = c.Flying();
  if (c.m_bAnimWalk)
    Change(c, fly ? kAnimFlyMove : kAnimWalk);
  else if (!c.m_bAnimMoved && c.m_dPushVx == 0 && c.m_dPushVy == 0)
    Change(c, fly ? kAnimHover : kAnimStand);
}

void TickAnims(cChara& c, bool own) {
  if (!c.m_Playbacks.empty()) {
    for (sAnimPlayback& pb : c.m_Playbacks) {
      if (pb.frozen) continue;
      const int32_t v = pb.anim.AnimTick();
      if (v == ANIM_END) {
        pb.tag = INT32_MIN;  // gone below
        continue;
      }
      pb.value = v;
      if (pb.leadLeft > -1000000000) --pb.leadLeft;
    }
    auto& list = c.m_Playbacks;
    list.erase(std::remove_if(list.begin(), list.end(), [](const sAnimPlayback& pb) { return pb.tag == INT32_MIN; }),
               list.end());
  }
  if (own && c.m_Anim.Count()) c.m_nAnimValue = c.m_Anim.AnimTick();
}

sAnimPlayback* AddPlayback(cChara& c, int number, int tag) {
  const cAnimSequence* seq = AnimeSeq(number);
  if (!seq || number == 0) {
    if (number != 0) WriteReport("Animation command names animation %d, which does not exist: nothing shown", number);
    return nullptr;
  }
  std::vector<ANIMSTEP> steps = ToSteps(*seq, 1, false);
  if (steps.empty()) return nullptr;
  const int lead = LeadFrames(steps);
  sAnimPlayback& pb = Push(c, std::move(steps), number, tag);
  pb.leadLeft = lead;
  return &pb;
}

void RemovePlaybacks(cChara& c, int tag) {
  auto& list = c.m_Playbacks;
  list.erase(std::remove_if(list.begin(), list.end(), [tag](const sAnimPlayback& pb) { return pb.tag == tag; }),
             list.end());
}

void FreezePlaybacks(cChara& c, int tag) {
  auto& list = c.m_Playbacks;
  // A playback whose command has already held its pose to the end has nothing to wait for.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [tag](const sAnimPlayback& pb) {
                              return pb.tag == tag && int64_t{pb.leadLeft} + pb.hold < 1;
                            }),
             list.end());
  for (sAnimPlayback& pb : list)
    if (pb.tag == tag) pb.frozen = true;
}

void ResumePlaybacks(cChara& c, int tag) {
  for (sAnimPlayback& pb : c.m_Playbacks)
    if (pb.tag == tag) pb.frozen = false;
}

int ShownAnimValue(const cChara& c) {
  // Of several, a planned one whose command has started comes first, then the newest.
  const sAnimPlayback* best = nullptr;
  auto rank = [](const sAnimPlayback& pb) { return pb.planned && pb.leadLeft <= 0 ? 1 : 0; };
  for (const sAnimPlayback& pb : c.m_Playbacks)
    if (!best || rank(pb) > rank(*best) || (rank(pb) == rank(*best) && pb.serial > best->serial)) best = &pb;
  return best ? best->value : c.m_nAnimValue;
}

int CharaPattern(const cChara& c) {
  int64_t n = int64_t{c.m_Info.m_nPatternOffset} + ShownAnimValue(c);
  const auto& sets = Database().m_AnimeSets;
  const int set = c.m_Info.m_nAnimeSet;
  if (set >= 0 && static_cast<size_t>(set) < sets.size()) {
    const cAnimeSetRecord& s = sets[static_cast<size_t>(set)];
    if (c.Flying()) n += s.m_nOffsetC;
    if (c.m_Info.m_nBlockChara) n += s.m_nOffsetB;
    if (c.m_Info.m_nInvulnerable) n += s.m_nOffsetA;
  }
  return static_cast<int>(std::clamp<int64_t>(n, 0, 1 << 20));
}

void ChangeGraphic(cChara& c, int kind, int number, int offset) {
  if (kind >= 0 && kind <= 4) c.m_Info.m_nGraphicKind = static_cast<uint8_t>(kind);
  c.m_Info.m_nGraphic = static_cast<int16_t>(std::clamp(number, 0, 32767));
  c.m_Info.m_nPatternOffset = static_cast<int16_t>(std::clamp(offset, -32768, 32767));
}

std::vector<sPlannedAnim> PlanAnimTimeline(const std::vector<cFlowCmd>& cmds, const std::vector<int>& durations,
                                           int S) {
  std::vector<sPlannedAnim> plan;
  S = std::max(1, S);
  int64_t pos = 0;  // where the command starts, in the flow's updates
  for (size_t k = 0; k < cmds.size(); ++k) {
    const cFlowCmd& cmd = cmds[k];
    const int d = k < durations.size() ? durations[k] : 0;
    if (cmd.m_nAnimation > 0)
      if (const cAnimSequence* seq = AnimeSeq(cmd.m_nAnimation)) {
        const std::vector<ANIMSTEP> steps = ToSteps(*seq, 1, false);
        if (!steps.empty()) {
          sPlannedAnim a;
          a.cmd = static_cast<int>(k);
          a.number = cmd.m_nAnimation;
          const int L = LeadFrames(steps);
          const int64_t need = int64_t{L} * S;
          if (pos >= need) {
            a.start = static_cast<int>(pos - need);
          } else {
            a.start = 0;
            a.skip = static_cast<int>(std::min<int64_t>((need - pos) / S, L));
          }
          a.lead = L - a.skip;
          const int type = cmd.m_nFamily == 0 ? cmd.m_nType : -1;
          a.hold = int{cmd.m_nTimeBase} * 6;
          a.lengthen = type != kTypeJump && type != kTypeSword && a.hold > 1;
          plan.push_back(a);
        }
      }
    // The timeline is the sum of the commands' own times: a command of no time moves
    // the later animations by nothing, though it runs in an update of its own. A
    // negative time (a negative time per clone) is no time.
    if (!cmd.m_nConcurrent) pos += std::max(0, d);
  }
  return plan;
}

void SpawnPlanned(cChara& c, const sPlannedAnim& plan, int tag) {
  const cAnimSequence* seq = AnimeSeq(plan.number);
  if (!seq) return;
  std::vector<ANIMSTEP> steps = ToSteps(*seq, 1, false);
  if (steps.empty()) return;
  const int leadSteps = LeadSteps(steps);
  if (plan.lengthen)
    if (static_cast<size_t>(leadSteps) < steps.size() && steps[static_cast<size_t>(leadSteps)].value >= 0)
      steps[static_cast<size_t>(leadSteps)].frames += plan.hold - 1;
  // The skipped frames: whole lead-in pictures are passed over, the rest is counted in
  // the picture reached, so the lead-in still ends as its command starts.
  int counter = plan.skip, first = 0;
  while (first + 1 < leadSteps && counter >= steps[static_cast<size_t>(first)].frames) {
    counter -= std::max(0, steps[static_cast<size_t>(first)].frames);
    ++first;
  }
  steps.erase(steps.begin(), steps.begin() + first);
  sAnimPlayback& pb = Push(c, std::move(steps), plan.number, tag);
  pb.anim.AnimSetCounter(counter);
  pb.planned = true;
  pb.leadLeft = plan.lead;
  pb.hold = plan.hold;
}
