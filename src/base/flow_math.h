#pragma once
// Arithmetic on values written by game authors. Authors can type any 32-bit number
// into a field, so every operation here is done in 64 bits and brought back into range;
// nothing overflows and nothing divides by zero.
#include <cstdint>

namespace flowmath {

constexpr int32_t kVarMin = -999999, kVarMax = 999999;

inline int32_t Clamp64(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}
inline int32_t ToI32(int64_t v) { return Clamp64(v, INT32_MIN, INT32_MAX); }

// round(v * d / 100) with halves away from zero, in 64 bits.
inline int64_t PercentOf(int64_t v, int64_t d) {
  int64_t p = v * d;  // |v|, |d| < 2^31: fits
  int64_t q = p / 100, r = p % 100;
  if (r >= 50) ++q;
  else if (r <= -50) --q;
  return q;
}

// Division and remainder with C semantics where they are defined; INT_MIN / -1 and
// INT_MIN % -1 give the mathematically right value (2^31, 0) before any clamping, and a
// zero divisor is the caller's case (returned flag false).
inline bool Div(int64_t a, int64_t b, int64_t& out) {
  if (b == 0) return false;
  out = a / b;
  return true;
}
inline bool Mod(int64_t a, int64_t b, int64_t& out) {
  if (b == 0) return false;
  out = a % b;
  return true;
}

// The comparison operators of conditions: 0 "である" .. 7 "の倍数でない".
// The multiple tests take |a| so a negative value is a multiple like its magnitude.
inline bool Compare(int op, int64_t a, int64_t b) {
  switch (op) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a >= b;
    case 3: return a <= b;
    case 4: return a > b;
    case 5: return a < b;
    case 6: return b == 0 || (a < 0 ? -a : a) % b == 0;
    case 7: return b != 0 && (a < 0 ? -a : a) % b != 0;
    default: return false;
  }
}

// lower + r mod (range + 1) over the closed range [min(a, b), max(a, b)].
inline int64_t RandomIn(int64_t a, int64_t b, int r) {
  int64_t lo = a < b ? a : b, hi = a < b ? b : a;
  return lo + static_cast<int64_t>(r) % (hi - lo + 1);
}

// The six operations of arrange rules ("＝" .. "X ％"). A product out of range lands on
// the nearer bound; "÷" and "余り" by zero leave the value.
inline int64_t Operate(int op, int64_t v, int64_t d, int64_t lo, int64_t hi) {
  int64_t r = v;
  switch (op) {
    case 0: r = d; break;
    case 1: r = v + d; break;
    case 2: r = v - d; break;
    case 3: r = v * d; break;  // both within int32: no overflow in 64 bits
    case 4: Div(v, d, r); break;
    case 5: Mod(v, d, r); break;
    case 6: r = PercentOf(v, d); break;
    default: break;
  }
  return r < lo ? lo : (r > hi ? hi : r);
}

}  // namespace flowmath
