#pragma once
// The game's random generator: the Windows C runtime's srand/rand, reproduced exactly,
// because replays recorded on Windows depend on this very sequence. Only the
// simulation draws from it; nothing else may, or replays would drift.
#include <cstdint>

class cRandom {
 public:
  static constexpr int kRandMax = 32767;

  void Seed(uint32_t seed) { m_State = seed; }
  uint32_t State() const { return m_State; }
  void SetState(uint32_t state) { m_State = state; }

  int Next() {
    m_State = m_State * 214013u + 2531011u;
    return static_cast<int>((m_State >> 16) & 0x7FFF);
  }

  // An integer in [min(a, b), max(a, b)]: lower + rand() mod (range + 1), computed
  // without overflow for any pair of int32 values.
  int Range(int a, int b) {
    int64_t lo = a < b ? a : b;
    int64_t hi = a < b ? b : a;
    int64_t span = hi - lo + 1;
    return static_cast<int>(lo + static_cast<int64_t>(Next()) % span);
  }

 private:
  uint32_t m_State = 1;  // the C runtime starts as if srand(1) had been called
};

// The one generator the simulation uses.
cRandom& GameRandom();
