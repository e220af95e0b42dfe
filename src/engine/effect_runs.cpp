/*
 * Holds the parameter tables of character and screen effects, prepares stored effect records into
 * runs, and steps those runs and the screen tint frame by frame. PrepareEffects builds, once per
 * set of records, a forward and a backward prepared entry for each record, with parameters brought
 * inside the tables' ranges. StartEffectRun copies one entry into a run. Each AdvanceEffectRun
 * then publishes the current values in m_Shown before moving the counters, and reloads the entry
 * for repeats and round trips. SetScreenColour and AdvanceScreenColour do the same for the tint,
 * which fades in, flashes or fades back. The Visit functions write the run state to a state
 * visitor.
 */
#include "engine/effect_runs.h"

#include <algorithm>
#include <cmath>

#include "base/report.h"
#include "data/database.h"
#include "engine/stage_dump.h"

namespace {

// Parameter 0 of every kind is its running time, counted in tenths of a second.
constexpr const char* kTime = "実行時間(1/10s)";
using P = sEffectParamDesc;

// Indexed by kind number. Each entry has a name and up to five parameters, each with a label,
// bounds and a further value; entry 0 has none. Prepare clamps parameters 1-4 to the bounds
// wherever a label exists.
const sEffectKindDesc kChara[kCharaEffectKinds] = {
    {"なし", {}},
    {"破裂", {P{kTime, 1, 9999, 5}, P{"開始位置(dot)", 0, 999, 0}, P{"終了位置(dot)", 0, 999, 32}}},
    {"分割（横）", {P{kTime, 1, 9999, 5}, P{"開始位置(dot)", 0, 999, 0}, P{"終了位置(dot)", 0, 999, 32}, P{"分割数", 2, 16, 4}}},
    {"分割（縦）", {P{kTime, 1, 9999, 5}, P{"開始位置(dot)", 0, 999, 0}, P{"終了位置(dot)", 0, 999, 32}, P{"分割数", 2, 16, 4}}},
    {"波（横）", {P{kTime, 1, 9999, 5}, P{"開始幅(dot)", 0, 999, 0}, P{"終了幅(dot)", 0, 999, 32}, P{"波の数", 2, 16, 2}, P{"波の粗さ(dot)", 1, 4, 2}}},
    {"波（縦）", {P{kTime, 1, 9999, 5}, P{"開始幅(dot)", 0, 999, 0}, P{"終了幅(dot)", 0, 999, 32}, P{"波の数", 2, 16, 2}, P{"波の粗さ(dot)", 1, 4, 2}}},
    {"点滅", {P{kTime, 1, 9999, 10}, P{"点滅間隔(1/60s)", 1, 9999, 2}}},
    {"回転A", {P{kTime, 1, 9999, 10}, P{"開始角度", 0, 9999, 0}, P{"終了角度", 0, 9999, 1440}}},
    {"回転B", {P{kTime, 1, 9999, 10}, P{"開始角度", 0, 9999, 0}, P{"終了角度", 0, 9999, 1440}}},
    {"回転（奥）", {P{kTime, 1, 9999, 10}, P{"開始位置(dot)", 0, 9999, 0}, P{"終了位置(dot)", 0, 9999, 256}}},
    {"円", {P{kTime, 1, 9999, 5}, P{"開始半径(dot)", 0, 32, 32}, P{"終了半径(dot)", 0, 32, 0}, P{"円の粗さ(dot)", 1, 4, 2}}},
    {"拡大", {P{kTime, 1, 9999, 10}, P{"開始幅(dot)", 0, 320, 32}, P{"終了幅(dot)", 0, 320, 64}}},
    {"レンズ", {P{kTime, 1, 9999, 10}, P{"開始距離", 0, 100, 100}, P{"終了距離", 0, 100, 5}, P{"ズレX(dot)", -16, 16, 0}, P{"ズレY(dot)", -16, 16, 0}}},
    {"色変化", {P{kTime, 1, 9999, 10}, P{"開始合成度", 1, 4, 1}, P{"終了合成度", 1, 4, 1}, P{"色", 16, 207, 16}}},
    {"半透明", {P{kTime, 1, 9999, 10}, P{"点滅間隔(1/60s)", 1, 9999, 9999}}},
    {"モザイク", {P{kTime, 1, 9999, 10}, P{"開始強度", 1, 16, 1}, P{"終了強度", 1, 16, 8}}},
    {"ぼかし", {P{kTime, 1, 9999, 10}, P{"開始強度", 1, 4, 1}, P{"終了強度", 1, 4, 4}}},
};

const sEffectKindDesc kScreen[kScreenEffectKinds] = {
    {"なし", {}},
    {"移動", {P{kTime, 1, 9999, 10}, P{"開始座標X(dot)", -640, 640, 0}, P{"開始座標Y(dot)", -480, 480, 0}, P{"終了座標X(dot)", -640, 640, 640}, P{"終了座標Y(dot)", -480, 480, 0}}},
    {"振動（横）", {P{kTime, 1, 9999, 10}, P{"振動幅(dot)", 1, 640, 4}, P{"振動回数", 1, 9999, 4}}},
    {"振動（縦）", {P{kTime, 1, 9999, 10}, P{"振動幅(dot)", 1, 480, 4}, P{"振動回数", 1, 9999, 4}}},
    {"分割（横）", {P{kTime, 1, 9999, 10}, P{"開始位置(dot)", 0, 640, 0}, P{"終了位置(dot)", 0, 640, 640}, P{"分割数", 2, 240, 15}}},
    {"分割（縦）", {P{kTime, 1, 9999, 10}, P{"開始位置(dot)", 0, 480, 0}, P{"終了位置(dot)", 0, 480, 480}, P{"分割数", 2, 320, 20}}},
    {"波（横）", {P{kTime, 1, 9999, 10}, P{"開始幅(dot)", 0, 640, 0}, P{"終了幅(dot)", 0, 640, 640}, P{"波の数", 2, 240, 4}, P{"波の粗さ(dot)", 1, 48, 8}}},
    {"波（縦）", {P{kTime, 1, 9999, 10}, P{"開始幅(dot)", 0, 480, 0}, P{"終了幅(dot)", 0, 480, 480}, P{"波の数", 2, 320, 4}, P{"波の粗さ(dot)", 1, 64, 10}}},
    {"点滅", {P{kTime, 1, 9999, 10}, P{"点滅間隔(1/60s)", 1, 9999, 10}}},
    {"回転", {P{kTime, 1, 9999, 10}, P{"開始角度", 0, 9999, 0}, P{"終了角度", 0, 9999, 1440}}},
    {"円", {P{kTime, 1, 9999, 10}, P{"開始半径(dot)", 0, 640, 640}, P{"終了半径(dot)", 0, 640, 0}, P{"円の粗さ(dot)", 1, 48, 8}}},
    {"拡大", {P{kTime, 1, 9999, 10}, P{"開始幅(dot)", 0, 6400, 640}, P{"終了幅(dot)", 0, 6400, 1280}}},
    {"レンズ", {P{kTime, 1, 9999, 10}, P{"開始距離", 0, 1500, 1500}, P{"終了距離", 0, 1500, 5}, P{"ズレX(dot)", -320, 320, 0}, P{"ズレY(dot)", -240, 240, 0}}},
    {"モザイク", {P{kTime, 1, 9999, 10}, P{"開始強度", 1, 240, 1}, P{"終了強度", 1, 240, 60}}},
};

// These kinds move a value from parameter 1 to parameter 2 over the running time. The others only
// count the time.
bool Interpolating(bool screen, int kind) {
  if (screen) return (kind >= 4 && kind <= 7) || (kind >= 9 && kind <= 13);
  return (kind >= 1 && kind <= 5) || (kind >= 7 && kind <= 13) || kind == 15 || kind == 16;
}

// A running time of 0 or less would divide by zero and never end: it counts as the
// shortest time the editor offers, a tenth of a second.
int32_t RunTime(int32_t p1) { return std::max<int32_t>(p1, 1); }

// Frames run at six per tenth of a second. An interpolating run steps by |end - start| / (time ×
// 6) per frame: time 10, 0 to 1440 gives 24 per frame over 60 frames. Equal ends switch to timing
// by elapsed, 1/6 per frame. Backward swaps the ends.
sPreparedEffect Prepare(bool screen, int kind, const std::array<int32_t, 5>& stored, bool backward) {
  sPreparedEffect e;
  e.kind = kind;
  // Values outside the ranges the editor offers are brought inside them: no division by
  // a band count of 0, no work picture sized by a wild offset.
  std::array<int32_t, 5> p = stored;
  const sEffectKindDesc& desc = screen ? ScreenEffectKind(kind) : CharaEffectKind(kind);
  // Index 0 is the time, which is clamped separately to 1..9999.
  for (size_t i = 1; i < 5; ++i)
    if (desc.params[i].label) p[i] = std::clamp(p[i], desc.params[i].min, desc.params[i].max);
  p[0] = std::min(RunTime(p[0]), 9999);
  e.p = p;
  const double time = e.p[0];
  if (Interpolating(screen, kind)) {
    e.start = backward ? p[2] : p[1];
    e.end = backward ? p[1] : p[2];
    e.current = e.start;
    if (e.start == e.end) {
      e.step = 1.0 / 6.0;
      e.timed = true;
    } else {
      e.step = std::abs(static_cast<double>(e.end) - e.start) / (time * 6.0);
    }
    return e;
  }
  e.step = 1.0 / 6.0;
  if (!screen && (kind == 6 || kind == 14)) {
    e.start = 0;
    e.end = e.p[0];
  } else if (screen && kind == 1) {
    e.start = 0;
    e.end = e.p[0];
    e.posX = backward ? p[3] : p[1];
    e.posY = backward ? p[4] : p[2];
    if (backward) {
      // The backward run goes from the end point to the start point.
      e.p[1] = p[3], e.p[2] = p[4], e.p[3] = p[1], e.p[4] = p[2];
    }
  } else {
    e.start = 0;
    e.end = e.p[0];
  }
  return e;
}

}  // namespace

// An out-of-range kind reads entry 0, which has no parameters.
const sEffectKindDesc& CharaEffectKind(int kind) { return kChara[(kind >= 0 && kind < kCharaEffectKinds) ? kind : 0]; }
const sEffectKindDesc& ScreenEffectKind(int kind) {
  return kScreen[(kind >= 0 && kind < kScreenEffectKinds) ? kind : 0];
}

sPreparedEffect PrepareCharaEffect(int kind, const std::array<int32_t, 5>& p, bool backward) {
  return Prepare(false, kind, p, backward);
}
sPreparedEffect PrepareScreenEffect(int kind, const std::array<int32_t, 5>& p, bool backward) {
  return Prepare(true, kind, p, backward);
}

// Entry i of each table belongs to record i. The tables are shared read-only, and runs copy
// entries out of them.
std::shared_ptr<const sPreparedEffects> PrepareEffects(const std::vector<cCharaEffectRecord>& chara,
                                                       const std::vector<cScrEffectRecord>& screen) {
  auto t = std::make_shared<sPreparedEffects>();
  auto params = [](const cEffectKindRecordBase& r) {
    std::array<int32_t, 5> p{};
    for (int i = 0; i < 5; ++i) p[static_cast<size_t>(i)] = r.m_aParam[i];
    return p;
  };
  for (const auto& r : chara) {
    // A kind the program does not know draws plainly, as kind 0 does.
    const int kind = (r.m_nKind >= 0 && r.m_nKind < kCharaEffectKinds) ? r.m_nKind : 0;
    t->charaForward.push_back(Prepare(false, kind, params(r), false));
    t->charaBackward.push_back(Prepare(false, kind, params(r), true));
  }
  for (const auto& r : screen) {
    const int kind = (r.m_nKind >= 0 && r.m_nKind < kScreenEffectKinds) ? r.m_nKind : 0;
    t->screenForward.push_back(Prepare(true, kind, params(r), false));
    t->screenBackward.push_back(Prepare(true, kind, params(r), true));
  }
  return t;
}

namespace {
const std::vector<sPreparedEffect>* Table(const sPreparedEffects* t, bool screen, bool backward) {
  if (!t) return nullptr;
  if (screen) return backward ? &t->screenBackward : &t->screenForward;
  return backward ? &t->charaBackward : &t->charaForward;
}

// Fails for number 0 and for numbers beyond the table, and also for a kind-0 entry. The copy gives
// the run fresh counters.
bool Load(sEffectRun& run, const sPreparedEffects* tables) {
  const auto* list = Table(tables, run.screen, run.backward != 0);
  if (!list || run.number <= 0 || static_cast<size_t>(run.number) >= list->size()) return false;
  run.e = (*list)[static_cast<size_t>(run.number)];
  return run.e.kind != 0;
}
}  // namespace

// Mode is clamped to 0..2. Mode 1 starts backward and mode 2 goes forward and then backward. An
// entry that fails to load leaves number 0 and an empty effect.
void StartEffectRun(sEffectRun& run, const sPreparedEffects* tables, bool screen, int number, int mode, int repeat) {
  run.screen = screen;
  const auto* list = Table(tables, screen, false);
  const long long size = list ? static_cast<long long>(list->size()) : 0;
  if (number < 0 || number >= size) {
    // Reported, and entry 0 (none) used: a bad number in a stage stops the effect
    // rather than the game.
    WriteReport("err V[%d] ( %d , %lld , %d )", number, number, size, static_cast<int>(sizeof(sPreparedEffect)));
    number = 0;
  }
  run.number = static_cast<int16_t>(number);
  run.mode = std::clamp(mode, 0, 2);
  run.repeat = repeat != 0;
  run.backward = run.mode == 1;
  if (!Load(run, tables)) {
    run.number = 0;
    run.e = sPreparedEffect{};
  }
}

// Returns true only on the frame the run ends. A run that is not running clears what is shown.
bool AdvanceEffectRun(sEffectRun& run, const sPreparedEffects* tables) {
  if (!run.Running()) {
    run.m_Shown = sEffectShown{};
    return false;
  }
  sPreparedEffect& e = run.e;
  if (run.screen && e.kind == 1) {
    // Tenths of a second run, so the point moves along the line by its share of the time.
    const double t = e.current;
    // Example: p1 = 0, p3 = 640, time 10, current 5 gives posX = 320.
    e.posX = static_cast<int32_t>((e.p[3] - e.p[1]) * t / e.p[0] + e.p[1]);
    e.posY = static_cast<int32_t>((e.p[4] - e.p[2]) * t / e.p[0] + e.p[2]);
  }
  // This frame shows the values as they stand; the per-frame counters move after it.
  run.m_Shown.kind = e.kind;
  run.m_Shown.e = e;
  const int k = e.kind;
  // Wave kinds cycle a counter through 0..359. Blinking kinds flip toggle every p[1] frames: with
  // 2, the counter goes 1, 2, then resets and flips.
  if (!run.screen) {
    if (k == 4 || k == 5) e.counter = (e.counter + 1) % 360;
    if (k == 6 || k == 14) {
      if (e.counter >= e.p[1]) {
        e.counter = 0;
        e.toggle ^= 1;
      }
      ++e.counter;
    }
  } else {
    if (k == 6 || k == 7) e.counter = (e.counter + 1) % 360;
    if (k == 8) {
      if (e.counter >= e.p[1]) {
        e.counter = 0;
        e.toggle ^= 1;
      }
      ++e.counter;
    }
    // A shake travels 4 × amplitude per swing, p[2] swings over time × 6 frames. Amplitude 4, 4
    // swings and time 10 give 4 × 4 × 4 / 60 ≈ 1.07 dots per frame.
    if (k == 2 || k == 3) {
      const double amp = e.p[1];
      const double move = amp * e.p[2] * 4.0 / (static_cast<double>(e.p[0]) * 6.0);
      if (e.direction == 0) {
        e.offset += move;
        if (e.offset >= amp) {
          e.offset = amp;
          e.direction = 1;
        }
      } else {
        e.offset -= move;
        if (e.offset <= -amp) {
          e.offset = -amp;
          e.direction = 0;
        }
      }
    }
  }
  bool going;
  if (e.timed) {
    e.elapsed += e.step;
    going = e.elapsed <= e.p[0];
  } else if (e.end < e.start) {
    e.current -= e.step;
    // Screen runs test the truncated value, so a fractional overshoot on the last step still
    // counts as going.
    going = run.screen ? std::trunc(e.current) >= e.end : e.current >= e.end;
  } else {
    e.current += e.step;
    going = run.screen ? std::trunc(e.current) <= e.end : e.current <= e.end;
  }
  if (going) return false;
  // Repeat reloads the entry in the same direction, flipping it each time in mode 2. Mode 2
  // without repeat flips once at the forward end and ends at the backward end.
  if (run.repeat || (run.mode == 2 && !run.backward)) {
    if (run.mode == 2) run.backward = !run.backward;
    if (!Load(run, tables)) run.number = 0;
    return false;
  }
  run.number = 0;
  return true;
}

void VisitEffectRun(const char* name, const sEffectRun& run, cStateVisitor& v) {
  v.BeginObject(name);
  v.Int("number", run.number);
  v.Int("kind", run.e.kind);
  v.Int("mode", run.mode);
  v.Int("repeat", run.repeat);
  v.Int("backward", run.backward);
  v.Real("current", run.e.current);
  v.Real("elapsed", run.e.elapsed);
  v.Int("counter", run.e.counter);
  v.Int("toggle", run.e.toggle);
  v.Real("offset", run.e.offset);
  v.EndObject();
}

void SetScreenColour(sScreenColour& s, const std::array<int32_t, 8>& p) {
  // Stores the tint being replaced so that a return can fade from it. The time is in tenths, six
  // frames each.
  if (p[4] != 0 && !s.active) return;  // nothing to return from
  s.prevRed = s.red, s.prevGreen = s.green, s.prevBlue = s.blue;
  s.prevStrength = s.strength;
  s.prevLevel = s.level;
  s.red = static_cast<uint8_t>(std::clamp(p[0], 0, 255));
  s.green = static_cast<uint8_t>(std::clamp(p[1], 0, 255));
  s.blue = static_cast<uint8_t>(std::clamp(p[2], 0, 255));
  s.strength = std::clamp(p[3], 0, 100);
  s.returning = p[4] != 0;
  // A negative time counts as none (the colour is reached at once).
  s.frames = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p[5]} * 6, 0, INT32_MAX));
  s.flash = p[6] != 0;
  s.flashCount = p[7];
  s.active = true;
  s.counter = 0;
  s.flashesDone = 0;
  if (!s.returning) {
    s.level = 0;
    s.setOnce = true;
  } else {
    s.red = s.prevRed, s.green = s.prevGreen, s.blue = s.prevBlue;
    s.strength = s.prevStrength;
    s.level = s.prevLevel;
  }
}

// Level is 255 - strength × 2.55 × counter / frames. Strength 50, frames 60 and counter 30 give
// 255 - 63.75, so 191. Level 255 shows nothing.
void AdvanceScreenColour(sScreenColour& s) {
  s.shown = false;
  s.shownLevel = 255;
  if (!s.active) return;
  const double g = s.frames == 0 ? s.strength * 2.55 : s.strength * 2.55 * s.counter / s.frames;
  int level = static_cast<int>(255.0 - g);
  bool ended = false, stopped = false;
  uint8_t r = s.red, gg = s.green, b = s.blue;
  if (s.flash) {
    if (s.counter < s.frames) {
      s.shown = true;
    } else {
      // The end of a cycle shows the frame untinted. A flash count of 0 or less never
      // reaches its count: the screen flashes until the next screen-colour command,
      // which is how stages ask for a flash without end.
      level = 255;
      s.counter = 0;
      ++s.flashesDone;
      if (s.flashCount > 0 && s.flashesDone >= s.flashCount) ended = true;
      // The counter goes on from 0: the next cycle's first tinted frame is its 1.
    }
  } else if (s.returning) {
    // Example: previous level 128, frames 60, counter 30 gives 128 + 127 × 30 / 60 = 191.
    level = s.frames == 0 ? 255
                          : static_cast<int>(s.prevLevel + static_cast<int64_t>(255 - s.prevLevel) * s.counter / s.frames);
    level = std::clamp(level, 0, 255);
    s.shown = true;
    if (s.counter >= s.frames) ended = true;
  } else {
    s.shown = true;
    // A plain tint holds its full level once counted up. The counter stops, and a tint of strength
    // 0 ends there.
    if (s.counter >= s.frames) {
      stopped = true;
      if (s.strength == 0) ended = true;
    }
  }
  s.level = std::clamp(level, 0, 255);
  s.shownLevel = s.level;
  s.shownRed = r, s.shownGreen = gg, s.shownBlue = b;
  if (s.shownLevel >= 255) s.shown = false;
  if (ended) s.active = false;
  if (!ended && !stopped) ++s.counter;
}

void VisitScreenColour(const char* name, const sScreenColour& s, cStateVisitor& v) {
  v.BeginObject(name);
  // Packs the colour as one 0xRRGGBB value.
  v.Int("rgb", (s.red << 16) | (s.green << 8) | s.blue);
  v.Int("strength", s.strength);
  v.Int("frames", s.frames);
  v.Int("counter", s.counter);
  v.Int("flashesDone", s.flashesDone);
  v.Int("level", s.level);
  v.Bool("returning", s.returning != 0);
  v.Bool("flash", s.flash != 0);
  v.EndObject();
}
