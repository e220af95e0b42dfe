/*
 * Supplies the pixel loops that the surface and effect code runs on whole rows or blocks: keyed
 * copies, alpha copies and blends, half translucency through averaging or a table, tints, fades,
 * gathers by pixel number, stepped sampling, lens offsets, 16-bit channel mapping and byte table
 * lookups. Each loop body is written once as branch-free inline code, and VSN_ROW_FORMS builds it
 * again for each processor target. Each target's functions go into one sKernels table: portable,
 * AVX2, AVX-512 (F and BW), and AVX-512 with VBMI and VBMI2. Select asks the processor once, and
 * Fast keeps its answer for the rest of the run. Portable and Available hand out the other tables,
 * and a few loops at the end have one form only.
 */
#include "graphics/pixel_kernels.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Defined only for GCC-compatible compilers on x86-64, because the target attributes, intrinsics
// and __builtin_cpu_supports below need them; on other builds only the portable table exists.
#define VSN_PIXEL_X86 1
#endif

namespace pixel {
namespace {

// --- Portable forms --------------------------------------------------------------------
// Plain loops, written as selects so that the compiler may do many pixels at once.

template <typename T>
void KeyCopyPortable(T* dp, ptrdiff_t dpitch, const T* sp, ptrdiff_t spitch, int w, int h, T key) {
  // Pitches count elements of T, not bytes, because the pointers advance by them. Pixels equal to
  // `key` leave the destination as it was. A width or height of 0 or less writes nothing.
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; ++x) dp[x] = sp[x] != key ? sp[x] : dp[x];
}

// Any non-zero alpha copies the whole pixel, so 0x01000000 is copied. Only alpha 0 keeps the
// destination.
void AlphaCopyPortable(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch, int w, int h) {
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; ++x) dp[x] = (sp[x] >> 24) ? sp[x] : dp[x];
}

// BlendPixel is applied per pixel, with the source over the destination.
void BlendPortable(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch, int w, int h) {
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; ++x) dp[x] = BlendPixel(sp[x], dp[x]);
}

// Clears the alpha byte and keeps the colour: 0x80123456 becomes 0x00123456.
void XrgbRowPortable(uint32_t* dp, const uint32_t* sp, int n) {
  for (int x = 0; x < n; ++x) dp[x] = sp[x] & 0xFFFFFFu;
}

// --- Row bodies of the image effects ---------------------------------------------------
// Every form of these loops is this one source: plain code without branches, built once
// for the baseline processor and once for each wider instruction set, so the compiler
// fills whatever registers the form has.
#if defined(__GNUC__)
#define VSN_ROW_BODY __attribute__((always_inline)) inline
#else
#define VSN_ROW_BODY inline
#endif

// Two 16-bit fields, each at most 255 * 255, divided by 255: (x + 1 + (x >> 8)) >> 8
// is exact there, and no field carries into the other.
VSN_ROW_BODY uint32_t Div255Fields(uint32_t x) {
  // The mask on (x >> 8) keeps only each field's own high byte, so the upper field never feeds the
  // lower one's correction. For x = 255 * 255 = 65025 in a field: 65025 + 1 + 254 = 65280, and
  // 65280 >> 8 = 255. The largest sum, 65280, still fits the 16-bit field.
  return ((x + 0x00010001u + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}
// For example 128 * 255 = 32640: 32640 + 1 + 127 = 32768, and 32768 >> 8 = 128.
VSN_ROW_BODY uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// BlendPixel without a branch: red and blue share one multiply, alpha and green another.
VSN_ROW_BODY uint32_t BlendLane(uint32_t s, uint32_t d) {
  // The result's alpha is blended like a colour: (a * a + dest alpha * ia) / 255. With a = 255
  // every field is c * 255 / 255 = c, so the result is exactly the source. With a = 0 it is
  // exactly the destination.
  const uint32_t a = s >> 24, ia = 255 - a;
  // Since a + ia = 255, each field's sum is at most 255 * 255, within Div255Fields' exact range.
  const uint32_t rb = Div255Fields((s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia);
  const uint32_t ag = Div255Fields(((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia);
  return rb | (ag << 8);
}

// The source alpha is scaled by op / 255 before the blend. Alpha 200 with op 128 gives 25600, then
// (25600 + 1 + 100) >> 8 = 100, about half as opaque. op 255 leaves the alpha unchanged.
VSN_ROW_BODY void BlendScaledBody(uint32_t* dp, const uint32_t* sp, int n, uint32_t op) {
  for (int i = 0; i < n; ++i) {
    const uint32_t s = sp[i];
    const uint32_t a = Div255((s >> 24) * op);
    dp[i] = BlendLane((a << 24) | (s & 0xFFFFFFu), dp[i]);
  }
}

// One texel tinted: every colour channel c becomes c * a / 255 + add.c, alpha kept.
VSN_ROW_BODY uint32_t TintTexel(uint32_t s, uint32_t a, uint32_t addRB, uint32_t addG) {
  // The add is not clamped. A channel stays inside its byte only while c * a / 255 + add is at
  // most 255; beyond that red carries into the alpha byte and blue into green.
  const uint32_t rb = Div255Fields((s & 0x00FF00FFu) * a) + addRB;
  const uint32_t g = Div255(((s >> 8) & 0xFFu) * a) + addG;
  return (s & 0xFF000000u) | rb | (g << 8);
}

VSN_ROW_BODY void TintBlendBody(uint32_t* dp, const uint32_t* sp, int n, uint32_t a, uint32_t add) {
  // The add colour is split into its red and blue word and its green byte once per row, not once
  // per pixel.
  const uint32_t addRB = add & 0x00FF00FFu, addG = (add >> 8) & 0xFFu;
  for (int i = 0; i < n; ++i) dp[i] = BlendLane(TintTexel(sp[i], a, addRB, addG), dp[i]);
}

// TintBlendBody for texels that are opaque or see-through only: BlendLane of an opaque
// texel is the texel and of a see-through one the destination, so a select does.
VSN_ROW_BODY void TintSelectBody(uint32_t* dp, const uint32_t* sp, int n, uint32_t a, uint32_t add) {
  const uint32_t addRB = add & 0x00FF00FFu, addG = (add >> 8) & 0xFFu;
  // Any non-zero alpha takes the tinted texel, so this matches TintBlendBody only for texels whose
  // alpha is 0 or 255.
  for (int i = 0; i < n; ++i) dp[i] = (sp[i] >> 24) ? TintTexel(sp[i], a, addRB, addG) : dp[i];
}

// Every pixel is written: the source where its alpha is non-zero, else the constant `under`. The
// destination's old contents are never read.
VSN_ROW_BODY void AlphaOverBody(uint32_t* dp, const uint32_t* sp, int n, uint32_t under) {
  for (int i = 0; i < n; ++i) dp[i] = (sp[i] >> 24) ? sp[i] : under;
}

// Averages source and destination channel by channel without carries: (s ^ d) with the bits in
// `low` cleared, shifted down one, plus s & d. Clearing `low` first keeps a channel's lowest bit
// from dropping into the top of the channel below.
VSN_ROW_BODY void HalfBody16(uint16_t* dp, const uint16_t* sp, int n, uint16_t low, int keyed, uint16_t key,
                             uint16_t dkey) {
  const uint16_t keep = static_cast<uint16_t>(~low);
  const bool on = keyed != 0;
  for (int i = 0; i < n; ++i) {
    const uint16_t s = sp[i], d = dp[i];
    const uint16_t h = static_cast<uint16_t>((static_cast<uint16_t>((s ^ d) & keep) >> 1) + (s & d));
    // A destination pixel equal to `dkey` takes the source outright, with no averaging. A keyed
    // source pixel equal to `key` is checked afterwards and wins, keeping the destination.
    const uint16_t o = d == dkey ? s : h;
    dp[i] = (on && s == key) ? d : o;
  }
}

// Same rule as HalfBody16, but 0xFEFEFEFE drops each byte's low bit, so all four bytes are
// averaged, alpha included. Red 255 over red 1: (0xFE >> 1) + 0x01 = 0x80 = 128.
VSN_ROW_BODY void HalfBody32(uint32_t* dp, const uint32_t* sp, int n, int keyed, uint32_t key, uint32_t dkey) {
  const bool on = keyed != 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t s = sp[i], d = dp[i];
    const uint32_t h = (((s ^ d) & 0xFEFEFEFEu) >> 1) + (s & d);
    // `dkey` is compared with the destination's colour bytes only, while `key` is compared with
    // all 32 bits of the source.
    const uint32_t o = (d & 0xFFFFFFu) == dkey ? s : h;
    dp[i] = (on && s == key) ? d : o;
  }
}

// Each channel becomes (c + add) >> shift, with red and blue sharing one word. The alpha byte of
// the result is always 0. For example c = 200, add = 100, shift = 1 gives 150. The mask after the
// shift removes the bit that red's lowest bit pushes into the gap above blue. A channel stays in
// its byte only while (c + add) >> shift is at most 255.
VSN_ROW_BODY void TintBody32(uint32_t* dp, const uint32_t* sp, int n, uint32_t addRB, uint32_t addG, int shift,
                             int keyed, uint32_t key) {
  const bool on = keyed != 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t s = sp[i];
    const uint32_t rb = (((s & 0x00FF00FFu) + addRB) >> shift) & 0x00FF00FFu;
    const uint32_t g = ((((s >> 8) & 0xFFu) + addG) >> shift) << 8;
    dp[i] = (on && s == key) ? dp[i] : (rb | g);
  }
}

// The level is clamped to 0..256, and the result is (p * l + colour * (256 - l)) >> 8 per channel,
// with alpha kept. Level 256 is the picture, 0 the colour, and p = 200 over black at 128 gives
// 100. Every field stays at most 255 * 256 = 65280, so fields never carry into each other.
VSN_ROW_BODY void FadeBody32(uint32_t* dp, const uint32_t* sp, int n, uint32_t rgb, int level) {
  const uint32_t l = static_cast<uint32_t>(level < 0 ? 0 : (level > 256 ? 256 : level));
  const uint32_t il = 256 - l;
  const uint32_t crb = (rgb & 0x00FF00FFu) * il;        // red and blue, 16 bits each
  const uint32_t cg = ((rgb >> 8) & 0x000000FFu) * il;  // green
  for (int i = 0; i < n; ++i) {
    const uint32_t p = sp[i];
    const uint32_t rb = (((p & 0x00FF00FFu) * l + crb) >> 8) & 0x00FF00FFu;
    // Green sits in bits 8..15 of the product, so masking with 0xFF00 is the same as shifting down
    // 8 and back up.
    const uint32_t g = ((((p >> 8) & 0x000000FFu) * l + cg)) & 0x0000FF00u;
    dp[i] = (p & 0xFF000000u) | rb | g;
  }
}

// `idx` holds element numbers into `base`; a negative number means no source pixel. kTakeAll reads
// every number unchecked, so all of them must be valid. The other rules clamp a negative number to
// 0 before the read, so the load can happen unconditionally and the choice is a select, not a
// branch. kSkipKey also keeps the destination where the pixel equals the key. Any other skip value
// keeps the destination where the fetched pixel's alpha is 0.
template <typename T>
VSN_ROW_BODY void GatherBody(T* dp, const T* base, const int32_t* idx, int n, int skip, uint32_t key) {
  const T k = static_cast<T>(key);
  if (skip == kTakeAll) {
    for (int i = 0; i < n; ++i) dp[i] = base[idx[i]];
  } else if (skip == kSkipNone) {
    for (int i = 0; i < n; ++i) dp[i] = idx[i] >= 0 ? base[idx[i] < 0 ? 0 : idx[i]] : dp[i];
  } else if (skip == kSkipKey) {
    for (int i = 0; i < n; ++i) {
      const T v = idx[i] >= 0 ? base[idx[i] < 0 ? 0 : idx[i]] : k;
      dp[i] = (idx[i] >= 0 && v != k) ? v : dp[i];
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const T v = idx[i] >= 0 ? base[idx[i] < 0 ? 0 : idx[i]] : T{0};
      dp[i] = (static_cast<uint32_t>(v) >> 24) != 0 ? v : dp[i];
    }
  }
}

// Pixel numbers along a line are worked out a register of lanes at a time, as many lanes
// as the form's registers hold, and the pixels are then fetched one by one: a gather
// instruction was slower than single loads on the processors we measured, and one loop
// without a row of pixel numbers in memory keeps the loads few.
typedef uint32_t U32x4 __attribute__((vector_size(16)));
// The 8-lane and 16-lane forms match the 256-bit AVX2 and 512-bit AVX-512 registers.
typedef uint32_t U32x8 __attribute__((vector_size(32)));
typedef uint32_t U32x16 __attribute__((vector_size(64)));

// The write rule is fixed at compile time. kSkipNone always writes and kSkipKey skips the key.
// Every other value skips pixels whose alpha is 0.
template <int kSkip, typename T>
VSN_ROW_BODY void PutStep(T& d, T s, T key) {
  if constexpr (kSkip == kSkipNone) d = s;
  else if constexpr (kSkip == kSkipKey) d = s != key ? s : d;
  else d = (static_cast<uint32_t>(s) >> 24) != 0 ? s : d;
}

// u and v are fixed-point source coordinates with 10 fraction bits, stepped by du and dv per
// pixel. A pixel's number is (v >> 10) * pitch + (u >> 10). For example u = 1536 (1.5) and du =
// 512 (0.5) give the columns 1, 2, 2, 3 over four pixels.
template <typename VU, int kSkip, typename T>
VSN_ROW_BODY void StepLoop(T* dp, const T* base, int32_t pitch, int32_t u, int32_t v, int32_t du, int32_t dv, int n,
                           T key) {
  // 4, 8 or 16 lanes, one pixel number each, set by the vector type of the form.
  constexpr uint32_t kLanes = sizeof(VU) / sizeof(uint32_t);
  // Unsigned lanes: the points of the row are never below 0, so the shifts agree with
  // the signed ones there, and the lanes past the row's end (whose pixel numbers are
  // never used) may wrap.
  const uint32_t uu = static_cast<uint32_t>(u), vu = static_cast<uint32_t>(v);
  const uint32_t duu = static_cast<uint32_t>(du), dvu = static_cast<uint32_t>(dv);
  const uint32_t p = static_cast<uint32_t>(pitch);
  VU U, V;
  // Lane j starts j steps along the row, so one register covers kLanes neighbouring pixels.
  for (uint32_t j = 0; j < kLanes; ++j) {
    U[j] = uu + duu * j;
    V[j] = vu + dvu * j;
  }
  // The pixel numbers are copied out of the register here, so each can be used as a plain array
  // index.
  int32_t at[kLanes];
  for (int x = 0; x < n; x += static_cast<int>(kLanes)) {
    // Lanes past the row's end get numbers too, but the partial loop below stops at n - x and
    // never reads through them.
    const VU i = (V >> 10) * p + (U >> 10);
    __builtin_memcpy(at, &i, sizeof at);
    // Every lane moves on by a whole register of steps.
    U += duu * kLanes;
    V += dvu * kLanes;
    T* d = dp + x;
    if (n - x >= static_cast<int>(kLanes)) {
      for (uint32_t j = 0; j < kLanes; ++j) PutStep<kSkip>(d[j], base[at[j]], key);
    } else {
      for (int j = 0; j < n - x; ++j) PutStep<kSkip>(d[j], base[at[j]], key);
    }
  }
}

// Turns the run-time skip rule into one of three compiled loops, so no rule test is left inside
// the pixel loop.
template <typename VU, typename T>
VSN_ROW_BODY void StepBody(T* dp, const T* base, int32_t pitch, int32_t u, int32_t v, int32_t du, int32_t dv, int n,
                           int skip, uint32_t key) {
  const T k = static_cast<T>(key);
  if (skip == kSkipNone) StepLoop<VU, kSkipNone>(dp, base, pitch, u, v, du, dv, n, k);
  else if (skip == kSkipKey) StepLoop<VU, kSkipKey>(dp, base, pitch, u, v, du, dv, n, k);
  else StepLoop<VU, kSkipClearAlpha>(dp, base, pitch, u, v, du, dv, n, k);
}

// For the n columns from i0 in row ja, z = sqrt(f2 - (i² + j²)), clamped at 0, and each offset is
// the coordinate times depth / z, rounded by adding 0.5 and truncating, then capped at 1e9 so it
// fits int32. Where z is 0 the offset is the point itself. For example f2 = 100, i = 3, j = 4,
// depth 10: z = sqrt(75) ≈ 8.66 and s ≈ 1.155, so the offsets are (3, 5).
VSN_ROW_BODY void LensBody(int32_t* offI, int32_t* offJ, int64_t i0, int n, int64_t ja, double f2, double depth) {
  // Below 2^26 every square and sum of squares is exact in doubles, as the 64-bit
  // integers are: the columns count in 32 bits then, which every vector form converts.
  if (i0 >= 0 && ja >= 0 && i0 + n <= (int64_t{1} << 26) && ja < (int64_t{1} << 26)) {
    // This fast path needs non-negative coordinates below 2^26. Other rows take the 64-bit loop
    // below.
    const int32_t first = static_cast<int32_t>(i0), row = static_cast<int32_t>(ja);
    const double dj = static_cast<double>(ja), jj = dj * dj;
    for (int k = 0; k < n; ++k) {
      const int32_t ia = first + k;
      const double di = static_cast<double>(ia);
      const double z = __builtin_sqrt(std::max(0.0, f2 - (di * di + jj)));
      const double s = depth / (z == 0.0 ? 1.0 : z);
      const int32_t oi = static_cast<int32_t>(std::min(di * s + 0.5, 1e9));
      const int32_t oj = static_cast<int32_t>(std::min(dj * s + 0.5, 1e9));
      offI[k] = z == 0.0 ? ia : oi;
      offJ[k] = z == 0.0 ? row : oj;
    }
    return;
  }
  // Squares here are taken in 64-bit integers, so large or negative coordinates do not overflow
  // before the conversion to double.
  for (int k = 0; k < n; ++k) {
    const int64_t ia = i0 + k;
    const double z = __builtin_sqrt(std::max(0.0, f2 - static_cast<double>(ia * ia + ja * ja)));
    const double s = depth / (z == 0.0 ? 1.0 : z);
    const int32_t oi = static_cast<int32_t>(std::min(static_cast<double>(ia) * s + 0.5, 1e9));
    const int32_t oj = static_cast<int32_t>(std::min(static_cast<double>(ja) * s + 0.5, 1e9));
    offI[k] = z == 0.0 ? static_cast<int32_t>(ia) : oi;
    offJ[k] = z == 0.0 ? static_cast<int32_t>(ja) : oj;
  }
}

// 16-bit pixels widened, mapped and narrowed channel by channel, every value a 16-bit
// lane (the products wrap as the contract allows).
template <bool k555>
VSN_ROW_BODY void MapBody16(uint16_t* dp, const uint16_t* sp, int n, uint16_t mul, const uint16_t add[3], int shift,
                            int keyed, uint16_t key) {
  const bool on = keyed != 0;
  const uint16_t ar = add[0], ag = add[1], ab = add[2];
  for (int i = 0; i < n; ++i) {
    const uint16_t p = sp[i];
    // The channels are unpacked by the pixel's layout: red at bit 10 or 11, green 5 or 6 bits
    // wide.
    const uint16_t r = k555 ? ((p >> 10) & 31) : (p >> 11);
    const uint16_t g = k555 ? ((p >> 5) & 31) : ((p >> 5) & 63);
    const uint16_t b = p & 31;
    // A channel is widened to 8 bits by repeating its top bits in the low ones, so 31 becomes 255,
    // 16 becomes 132, and 63 in six bits becomes 255.
    const uint16_t r8 = static_cast<uint16_t>((r << 3) | (r >> 2));
    const uint16_t g8 = static_cast<uint16_t>(k555 ? ((g << 3) | (g >> 2)) : ((g << 2) | (g >> 4)));
    const uint16_t b8 = static_cast<uint16_t>((b << 3) | (b >> 2));
    // Each channel becomes (c8 * mul + add) >> shift, wrapping in 16 bits. With mul 1, add 0 and
    // shift 0 the pixel comes out unchanged.
    const uint16_t ro = static_cast<uint16_t>(static_cast<uint16_t>(r8 * mul + ar) >> shift);
    const uint16_t go = static_cast<uint16_t>(static_cast<uint16_t>(g8 * mul + ag) >> shift);
    const uint16_t bo = static_cast<uint16_t>(static_cast<uint16_t>(b8 * mul + ab) >> shift);
    // The results are narrowed by dropping their low bits back to 5 or 6 bits and repacked in the
    // same layout as the source.
    const uint16_t out = k555 ? static_cast<uint16_t>(((ro >> 3) << 10) | ((go >> 3) << 5) | (bo >> 3))
                              : static_cast<uint16_t>(((ro >> 3) << 11) | ((go >> 2) << 5) | (bo >> 3));
    dp[i] = (on && p == key) ? dp[i] : out;
  }
}

// Plain byte lookup of 256 entries. With `keyed`, a source byte equal to `key` leaves the
// destination as it was.
VSN_ROW_BODY void LutBody8(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* lut, int keyed, uint8_t key) {
  const bool on = keyed != 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t s = sp[i];
    dp[i] = (on && s == key) ? dp[i] : lut[s];
  }
}

// Entry table[s + d * 256] is the half-translucent result of source s over destination d, so the
// table must hold 65,536 bytes. A destination equal to `dkey` takes the source, and a keyed source
// equal to `key` keeps the destination.
VSN_ROW_BODY void HalfBody8(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* table, int keyed, uint8_t key,
                            uint8_t dkey) {
  const bool on = keyed != 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t s = sp[i], d = dp[i];
    const uint8_t t = table[s + d * 256];
    const uint8_t o = d == dkey ? s : t;
    dp[i] = (on && s == key) ? d : o;
  }
}

// One pixel number of the lens: the source centre moved by (ox, oy) when that lies in
// the box [xlo, xhi] x [ylo, yhi], else -1. Inside the box the number fits 31 bits, so
// wrapping 32-bit arithmetic gives it exactly.
VSN_ROW_BODY int32_t LensIndex(int32_t ox, int32_t oy, int32_t xlo, int32_t xhi, int32_t ylo, int32_t yhi,
                               uint32_t origin, uint32_t pitch) {
  // The box is inclusive on all four sides. Outside it the lane gets -1, which the gathers treat
  // as "no source pixel".
  const bool in = ox >= xlo && ox <= xhi && oy >= ylo && oy <= yhi;
  return in ? static_cast<int32_t>(origin + static_cast<uint32_t>(oy) * pitch + static_cast<uint32_t>(ox)) : -1;
}

// Turns lens offsets into pixel numbers and returns how many were outside the box (-1). With
// `mirror`, offI and offJ point at the last entry to use and are read downward with the column
// offset negated, so one half of a row's offsets also serves the other half. `flipJ` negates the
// row offset.
VSN_ROW_BODY int LensIndexBody(int32_t* idx, const int32_t* offI, const int32_t* offJ, int n, int mirror, int flipJ,
                               const int32_t* box, uint32_t origin, uint32_t pitch) {
  // With fj = -1, (5 ^ -1) - (-1) = -6 + 1 = -5. With fj = 0 the value passes unchanged.
  const int32_t fj = flipJ ? -1 : 0;  // (x ^ fj) - fj negates x when fj is -1
  const int32_t xlo = box[0], xhi = box[1], ylo = box[2], yhi = box[3];
  int outside = 0;
  if (mirror) {
    for (int k = 0; k < n; ++k) {
      const int32_t i = LensIndex(-offI[-k], (offJ[-k] ^ fj) - fj, xlo, xhi, ylo, yhi, origin, pitch);
      idx[k] = i;
      outside += i < 0;
    }
  } else {
    for (int k = 0; k < n; ++k) {
      const int32_t i = LensIndex(offI[k], (offJ[k] ^ fj) - fj, xlo, xhi, ylo, yhi, origin, pitch);
      idx[k] = i;
      outside += i < 0;
    }
  }
  return outside;
}

// The forms of the row loops for one target ("" = the baseline processor); LANES is
// the integer vector of the target's registers.
#define VSN_ROW_FORMS(SUFFIX, ATTR, LANES)                                                                   \
  ATTR void BlendScaledRow##SUFFIX(uint32_t* dp, const uint32_t* sp, int n, uint32_t op) {                   \
    BlendScaledBody(dp, sp, n, op);                                                                          \
  }                                                                                                          \
  ATTR void TintBlendRow##SUFFIX(uint32_t* dp, const uint32_t* sp, int n, uint32_t a, uint32_t add) {        \
    TintBlendBody(dp, sp, n, a, add);                                                                        \
  }                                                                                                          \
  ATTR void AlphaOverRow##SUFFIX(uint32_t* dp, const uint32_t* sp, int n, uint32_t under) {                 \
    AlphaOverBody(dp, sp, n, under);                                                                         \
  }                                                                                                          \
  ATTR void TintSelectRow##SUFFIX(uint32_t* dp, const uint32_t* sp, int n, uint32_t a, uint32_t add) {       \
    TintSelectBody(dp, sp, n, a, add);                                                                       \
  }                                                                                                          \
  ATTR void HalfRow16##SUFFIX(uint16_t* dp, const uint16_t* sp, int n, uint16_t low, int keyed, uint16_t key, \
                              uint16_t dkey) {                                                               \
    HalfBody16(dp, sp, n, low, keyed, key, dkey);                                                            \
  }                                                                                                          \
  ATTR void HalfRow32##SUFFIX(uint32_t* dp, const uint32_t* sp, int n, int keyed, uint32_t key, uint32_t dkey) { \
    HalfBody32(dp, sp, n, keyed, key, dkey);                                                                 \
  }                                                                                                          \
  ATTR void TintRow32##SUFFIX(uint32_t* dp, const uint32_t* sp, int n, uint32_t addRB, uint32_t addG, int shift, \
                              int keyed, uint32_t key) {                                                     \
    TintBody32(dp, sp, n, addRB, addG, shift, keyed, key);                                                   \
  }                                                                                                          \
  ATTR void FadeRow32##SUFFIX(uint32_t* dp, const uint32_t* sp, int n, uint32_t rgb, int level) {            \
    FadeBody32(dp, sp, n, rgb, level);                                                                       \
  }                                                                                                          \
  ATTR void GatherRow8##SUFFIX(uint8_t* dp, const uint8_t* base, const int32_t* idx, int n, int skip, uint32_t key) { \
    GatherBody(dp, base, idx, n, skip, key);                                                                 \
  }                                                                                                          \
  ATTR void GatherRow16##SUFFIX(uint16_t* dp, const uint16_t* base, const int32_t* idx, int n, int skip,      \
                                uint32_t key) {                                                              \
    GatherBody(dp, base, idx, n, skip, key);                                                                 \
  }                                                                                                          \
  ATTR void GatherRow32##SUFFIX(uint32_t* dp, const uint32_t* base, const int32_t* idx, int n, int skip,      \
                                uint32_t key) {                                                              \
    GatherBody(dp, base, idx, n, skip, key);                                                                 \
  }                                                                                                          \
  ATTR void StepRow8##SUFFIX(uint8_t* dp, const uint8_t* base, int32_t pitch, int32_t u, int32_t v, int32_t du, \
                             int32_t dv, int n, int skip, uint32_t key) {                                    \
    StepBody<LANES>(dp, base, pitch, u, v, du, dv, n, skip, key);                                            \
  }                                                                                                          \
  ATTR void StepRow16##SUFFIX(uint16_t* dp, const uint16_t* base, int32_t pitch, int32_t u, int32_t v,       \
                              int32_t du, int32_t dv, int n, int skip, uint32_t key) {                       \
    StepBody<LANES>(dp, base, pitch, u, v, du, dv, n, skip, key);                                            \
  }                                                                                                          \
  ATTR void StepRow32##SUFFIX(uint32_t* dp, const uint32_t* base, int32_t pitch, int32_t u, int32_t v,       \
                              int32_t du, int32_t dv, int n, int skip, uint32_t key) {                       \
    StepBody<LANES>(dp, base, pitch, u, v, du, dv, n, skip, key);                                            \
  }                                                                                                          \
  ATTR void LensRow##SUFFIX(int32_t* offI, int32_t* offJ, int64_t i0, int n, int64_t ja, double f2, double depth) { \
    LensBody(offI, offJ, i0, n, ja, f2, depth);                                                              \
  }                                                                                                          \
  ATTR void MapRow16##SUFFIX(uint16_t* dp, const uint16_t* sp, int n, bool rgb555, uint16_t mul,             \
                             const uint16_t add[3], int shift, int keyed, uint16_t key) {                    \
    if (rgb555)                                                                                              \
      MapBody16<true>(dp, sp, n, mul, add, shift, keyed, key);                                               \
    else                                                                                                     \
      MapBody16<false>(dp, sp, n, mul, add, shift, keyed, key);                                              \
  }                                                                                                          \
  ATTR void LutRow8Keyed##SUFFIX(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* lut, int keyed,       \
                                 uint8_t key) {                                                              \
    LutBody8(dp, sp, n, lut, keyed, key);                                                                    \
  }                                                                                                          \
  ATTR void HalfRow8##SUFFIX(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* table, int keyed,         \
                             uint8_t key, uint8_t dkey) {                                                    \
    HalfBody8(dp, sp, n, table, keyed, key, dkey);                                                           \
  }                                                                                                          \
  ATTR int LensIndexRow##SUFFIX(int32_t* idx, const int32_t* offI, const int32_t* offJ, int n, int mirror,      \
                                int flipJ, const int32_t* box, uint32_t origin, uint32_t pitch) {              \
    return LensIndexBody(idx, offI, offJ, n, mirror, flipJ, box, origin, pitch);                             \
  }

// The baseline forms use 4-lane vectors, which GCC can build for any target.
VSN_ROW_FORMS(Portable, , U32x4)

constexpr sKernels kPortable = {
    "portable",           KeyCopyPortable<uint8_t>, KeyCopyPortable<uint16_t>, KeyCopyPortable<uint32_t>,
    AlphaCopyPortable,    BlendPortable,            XrgbRowPortable,           BlendScaledRowPortable,
    TintBlendRowPortable, TintSelectRowPortable,    AlphaOverRowPortable,      HalfRow16Portable,
    HalfRow32Portable,    TintRow32Portable,        FadeRow32Portable,         GatherRow8Portable,
    GatherRow16Portable,  GatherRow32Portable,      StepRow8Portable, StepRow16Portable, StepRow32Portable, LensRowPortable,
    MapRow16Portable, LutRow8KeyedPortable, HalfRow8Portable, LensIndexRowPortable,
};

#if VSN_PIXEL_X86

// BlendPixel on every lane without a branch. Two channels share a 32-bit lane as 16-bit
// fields (red and blue, green and alpha), so the products are 16-bit multiplies;
// x / 255 is (x + 1 + (x >> 8)) >> 8, exact for every x up to 255 * 255, and no field
// carries into its neighbour (the largest intermediate is 65280).
#define VSN_BLEND_LANES(NAME, VU, VH, TARGET)                                          \
  __attribute__((target(TARGET), always_inline)) inline VU NAME(VU s, VU d) {          \
    const VU m = (s ^ s) + 0x00FF00FFu;                                                \
    const VU one = (s ^ s) + 0x00010001u;                                              \
    const VU a = s >> 24;                                                              \
    const VU a2 = a | (a << 16);                                                       \
    const VU ia2 = m - a2;                                                             \
    VU rb = (VU)((VH)(s & m) * (VH)a2 + (VH)(d & m) * (VH)ia2);                        \
    VU ag = (VU)((VH)((s >> 8) & m) * (VH)a2 + (VH)((d >> 8) & m) * (VH)ia2);          \
    rb = ((rb + one + ((rb >> 8) & m)) >> 8) & m;                                      \
    ag = ((ag + one + ((ag >> 8) & m)) >> 8) & m;                                      \
    return rb | (ag << 8);                                                             \
  }

// --- AVX2: eight 32-bit pixels a register; the last group of a row is loaded and stored
// under a lane mask, so no pixel past the block is touched.

typedef uint16_t U16x16 __attribute__((vector_size(32)));
// The macro copies each lane's alpha into both 16-bit halves (a2), and m - a2 gives 255 - a in
// each half. The casts to the 16-bit vector type make the multiplies 16-bit lane products, which
// hold exactly because every field stays at most 255 * 255.
VSN_BLEND_LANES(BlendLanes8, U32x8, U16x16, "avx2")

__attribute__((target("avx2"))) inline __m256i TailMask8(int n) {
  // All bits are set in lanes 0 .. n - 1: n = 3 selects lanes 0, 1 and 2, and n = 0 selects none.
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Byte and word pixels: a full register at a time, then the last few pixels of the row one by one.
template <typename T>
__attribute__((target("avx2"))) void KeyCopyAvx2(T* dp, ptrdiff_t dpitch, const T* sp, ptrdiff_t spitch, int w,
                                                 int h, T key) {
  // Bytes and words: whole registers, then single pixels.
  constexpr int kLanes = 32 / sizeof(T);
  __m256i k;
  if constexpr (sizeof(T) == 1)
    k = _mm256_set1_epi8(static_cast<char>(key));
  else
    k = _mm256_set1_epi16(static_cast<short>(key));
  // For example a 70-byte row with 32 lanes has a body of 64 bytes, and the last 6 go through the
  // scalar loop.
  const int body = w / kLanes * kLanes;
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch) {
    for (int x = 0; x < body; x += kLanes) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + x));
      __m256i eq;
      if constexpr (sizeof(T) == 1)
        eq = _mm256_cmpeq_epi8(s, k);
      else
        eq = _mm256_cmpeq_epi16(s, k);
      // blendv picks bytes by the top bit of the mask. A 16-bit compare sets both bytes of a
      // matching word, so a word pixel is always taken whole, from the destination where it equals
      // the key.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x), _mm256_blendv_epi8(s, d, eq));
    }
    for (int x = body; x < w; ++x) dp[x] = sp[x] != key ? sp[x] : dp[x];
  }
}

// The last partial group is read and written under a lane mask. Lanes outside the mask are not
// accessed, so nothing past the row is touched.
__attribute__((target("avx2"))) void KeyCopy32Avx2(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp,
                                                   ptrdiff_t spitch, int w, int h, uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  // Each row has the same width, so the mask for the partial group is built once per call.
  const __m256i tail = TailMask8(w & 7);
  const int body = w & ~7;
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch) {
    for (int x = 0; x < body; x += 8) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x), _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi32(s, k)));
    }
    if (body < w) {
      // The masked load leaves unread lanes zero. They may compare equal to a key of 0, but andnot
      // with `tail` keeps them out of the store.
      const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(sp + body), tail);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(dp + body), _mm256_andnot_si256(_mm256_cmpeq_epi32(s, k), tail),
                             s);
    }
  }
}

__attribute__((target("avx2"))) void AlphaCopyAvx2(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp,
                                                   ptrdiff_t spitch, int w, int h) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tail = TailMask8(w & 7);
  const int body = w & ~7;
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch) {
    for (int x = 0; x < body; x += 8) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + x));
      // Lanes whose alpha byte is 0 take the destination; all others take the source.
      const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x), _mm256_blendv_epi8(s, d, clear));
    }
    if (body < w) {
      const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(sp + body), tail);
      const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(dp + body), _mm256_andnot_si256(clear, tail), s);
    }
  }
}

__attribute__((target("avx2"))) void BlendAvx2(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch,
                                               int w, int h) {
  const __m256i tail = TailMask8(w & 7);
  const int body = w & ~7;
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch) {
    for (int x = 0; x < body; x += 8) {
      const U32x8 s = (U32x8)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x));
      const U32x8 d = (U32x8)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x), (__m256i)BlendLanes8(s, d));
    }
    // The destination is loaded under the same mask as the source, so the blend of the partial
    // group reads no pixel past the row.
    if (body < w) {
      const U32x8 s = (U32x8)_mm256_maskload_epi32(reinterpret_cast<const int*>(sp + body), tail);
      const U32x8 d = (U32x8)_mm256_maskload_epi32(reinterpret_cast<const int*>(dp + body), tail);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(dp + body), tail, (__m256i)BlendLanes8(s, d));
    }
  }
}

__attribute__((target("avx2"))) void XrgbRowAvx2(uint32_t* dp, const uint32_t* sp, int n) {
  const __m256i m = _mm256_set1_epi32(0x00FFFFFF);
  int x = 0;
  // Full registers first. The last n % 8 pixels are done one by one below.
  for (; x + 8 <= n; x += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x),
                        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x)), m));
  for (; x < n; ++x) dp[x] = sp[x] & 0xFFFFFFu;
}

// The same bodies built with AVX2 enabled, the step loops taking 8 lanes a register.
VSN_ROW_FORMS(Avx2, __attribute__((target("avx2"))), U32x8)

// A table of 256 bytes sixteen at a time: the entries of high nibble h are one shuffle
// table; `s ^ 16h` saturated up by 0x70 keeps its low nibble where the high nibble is h
// and sets the top bit, which makes the shuffle give 0, everywhere else.
__attribute__((target("avx2"))) void LutRow8KeyedNibbles(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* lut,
                                                         int keyed, uint8_t key) {
  // Each 16-entry slice is repeated in both 128-bit halves, because the byte shuffle looks up only
  // within each half.
  __m256i tab[16];
  for (int h = 0; h < 16; ++h)
    tab[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lut + 16 * h)));
  const __m256i up = _mm256_set1_epi8(0x70);
  const __m256i k = _mm256_set1_epi8(static_cast<char>(key));
  const __m256i keep = keyed ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x));
    __m256i v = _mm256_setzero_si256();
    for (int h = 0; h < 16; ++h) {
      // For s = 0x37 and h = 3: 0x37 ^ 0x30 = 0x07, plus 0x70 is 0x77, so lut[0x37] comes out of
      // tab[3]. For h = 2: 0x17 + 0x70 = 0x87, whose top bit makes the shuffle give 0. The sixteen
      // results are ORed together, and only one of them is non-zero.
      const __m256i i = _mm256_adds_epu8(_mm256_xor_si256(s, _mm256_set1_epi8(static_cast<char>(16 * h))), up);
      v = _mm256_or_si256(v, _mm256_shuffle_epi8(tab[h], i));
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + x));
    // `keep` is all zeros when unkeyed, so no byte then counts as the key.
    const __m256i skip = _mm256_and_si256(_mm256_cmpeq_epi8(s, k), keep);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x), _mm256_blendv_epi8(v, d, skip));
  }
  // The last n % 32 bytes go through the AVX2 build of LutBody8.
  LutRow8KeyedAvx2(dp + x, sp + x, n - x, lut, keyed, key);
}

// The initialiser is positional: its entries follow sKernels' field order, which the other tables
// share.
constexpr sKernels kAvx2 = {
    "avx2",           KeyCopyAvx2<uint8_t>, KeyCopyAvx2<uint16_t>, KeyCopy32Avx2,     AlphaCopyAvx2,
    BlendAvx2,        XrgbRowAvx2,          BlendScaledRowAvx2,    TintBlendRowAvx2,  TintSelectRowAvx2,
    AlphaOverRowAvx2, HalfRow16Avx2,        HalfRow32Avx2,         TintRow32Avx2,     FadeRow32Avx2,
    GatherRow8Avx2,   GatherRow16Avx2,      GatherRow32Avx2,       StepRow8Avx2, StepRow16Avx2, StepRow32Avx2, LensRowAvx2,
    MapRow16Avx2, LutRow8KeyedNibbles, HalfRow8Avx2, LensIndexRowAvx2,
};

// --- AVX-512 (F and BW): a register of sixteen 32-bit pixels, 32 words or 64 bytes; every
// group is loaded and stored under a lane mask, the last one cut to the block.

typedef uint16_t U16x32 __attribute__((vector_size(64)));
// BW adds the byte and word lane operations that the 8-bit and 16-bit loops need.
#define VSN_AVX512 "avx512f,avx512bw"
VSN_BLEND_LANES(BlendLanes16, U32x16, U16x32, VSN_AVX512)

__attribute__((target(VSN_AVX512))) void KeyCopy8Avx512(uint8_t* dp, ptrdiff_t dpitch, const uint8_t* sp,
                                                        ptrdiff_t spitch, int w, int h, uint8_t key) {
  const __m512i k = _mm512_set1_epi8(static_cast<char>(key));
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; x += 64) {
      // For 10 pixels left the mask is (1 << 10) - 1, the low ten lanes. The masked load reads
      // nothing past the row.
      const __mmask64 in = w - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (w - x)) - 1;
      const __m512i s = _mm512_maskz_loadu_epi8(in, sp + x);
      // The store mask is the in-row lanes whose source differs from the key, so key pixels and
      // lanes past the row keep the destination.
      _mm512_mask_storeu_epi8(dp + x, _mm512_mask_cmpneq_epi8_mask(in, s, k), s);
    }
}

__attribute__((target(VSN_AVX512))) void KeyCopy16Avx512(uint16_t* dp, ptrdiff_t dpitch, const uint16_t* sp,
                                                         ptrdiff_t spitch, int w, int h, uint16_t key) {
  const __m512i k = _mm512_set1_epi16(static_cast<short>(key));
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; x += 32) {
      const __mmask32 in = w - x >= 32 ? ~__mmask32{0} : (__mmask32{1} << (w - x)) - 1;
      const __m512i s = _mm512_maskz_loadu_epi16(in, sp + x);
      _mm512_mask_storeu_epi16(dp + x, _mm512_mask_cmpneq_epi16_mask(in, s, k), s);
    }
}

__attribute__((target(VSN_AVX512))) inline __mmask16 LaneMask16(int left) {
  // left = 5 gives 0x1F. The callers loop only while pixels remain, so left is always at least 1
  // here.
  return left >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
}

__attribute__((target(VSN_AVX512))) void KeyCopy32Avx512(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp,
                                                         ptrdiff_t spitch, int w, int h, uint32_t key) {
  const __m512i k = _mm512_set1_epi32(static_cast<int>(key));
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; x += 16) {
      const __mmask16 in = LaneMask16(w - x);
      const __m512i s = _mm512_maskz_loadu_epi32(in, sp + x);
      _mm512_mask_storeu_epi32(dp + x, _mm512_mask_cmpneq_epi32_mask(in, s, k), s);
    }
}

__attribute__((target(VSN_AVX512))) void AlphaCopyAvx512(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp,
                                                         ptrdiff_t spitch, int w, int h) {
  const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; x += 16) {
      const __mmask16 in = LaneMask16(w - x);
      const __m512i s = _mm512_maskz_loadu_epi32(in, sp + x);
      // The test mask is set where source & 0xFF000000 is non-zero, which means the alpha is
      // non-zero.
      _mm512_mask_storeu_epi32(dp + x, _mm512_mask_test_epi32_mask(in, s, alpha), s);
    }
}

__attribute__((target(VSN_AVX512))) void BlendAvx512(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp,
                                                     ptrdiff_t spitch, int w, int h) {
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; x += 16) {
      const __mmask16 in = LaneMask16(w - x);
      const U32x16 s = (U32x16)_mm512_maskz_loadu_epi32(in, sp + x);
      // Masked-off destination lanes load as zero and are blended, but the store under `in` drops
      // them.
      const U32x16 d = (U32x16)_mm512_maskz_loadu_epi32(in, dp + x);
      _mm512_mask_storeu_epi32(dp + x, in, (__m512i)BlendLanes16(s, d));
    }
}

__attribute__((target(VSN_AVX512))) void XrgbRowAvx512(uint32_t* dp, const uint32_t* sp, int n) {
  const __m512i m = _mm512_set1_epi32(0x00FFFFFF);
  for (int x = 0; x < n; x += 16) {
    const __mmask16 in = LaneMask16(n - x);
    _mm512_mask_storeu_epi32(dp + x, in, _mm512_and_si512(_mm512_maskz_loadu_epi32(in, sp + x), m));
  }
}

// `unused` is there because kAvx512 uses GatherRow32Lanes512 and HalfRow8Gather in place of this
// group's GatherRow32 and HalfRow8, so those two go unreferenced.
VSN_ROW_FORMS(Avx512, __attribute__((target(VSN_AVX512), unused)), U32x16)

// Sixteen pixels a gather; lanes without a pixel number read nothing.
__attribute__((target(VSN_AVX512))) void GatherRow32Lanes512(uint32_t* dp, const uint32_t* base, const int32_t* idx,
                                                             int n, int skip, uint32_t key) {
  if (skip == kTakeAll) {  // plain loads outrun the gather instruction when nothing is masked
    GatherBody(dp, base, idx, n, skip, key);
    return;
  }
  const __m512i k = _mm512_set1_epi32(static_cast<int>(key));
  const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  for (int x = 0; x < n; x += 16) {
    const __mmask16 in = LaneMask16(n - x);
    const __m512i ix = _mm512_maskz_loadu_epi32(in, idx + x);
    // Only lanes inside the row with a pixel number of 0 or more are gathered. Lanes with -1 keep
    // the zero they start with.
    const __mmask16 ok = _mm512_mask_cmpge_epi32_mask(in, ix, _mm512_setzero_si512());
    const __m512i v = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), ok, ix, base, 4);
    __mmask16 put = ok;
    // The key and alpha rules narrow the write mask to the lanes that were fetched, so the
    // destination keeps every other lane.
    if (skip == kSkipKey) put = _mm512_mask_cmpneq_epi32_mask(ok, v, k);
    else if (skip == kSkipClearAlpha) put = _mm512_mask_test_epi32_mask(ok, v, alpha);
    _mm512_mask_storeu_epi32(dp + x, put, v);
  }
}

// Bytes 16q .. 16q + 15 of a register.
template <int q>
__attribute__((target(VSN_AVX512), always_inline)) inline __m128i Quarter(__m512i v) {
  // With the full mask 0xF the zeroing form is a plain extract.
  return _mm512_maskz_extracti32x4_epi32(0xF, v, q);
}

// Sixteen entries of the table for sixteen pixels: `words` is the table's address rounded
// down to four bytes, `off` the bytes it was rounded by. (Only masked forms of the
// intrinsics here: the others start from an undefined register, which GCC 12 warns of.)
__attribute__((target(VSN_AVX512), always_inline)) inline __m128i HalfGather16(const int* words, U32x16 off,
                                                                               __m128i s, __m128i d) {
  // Each of the 16 bytes is widened to a 32-bit lane.
  const U32x16 si = (U32x16)_mm512_maskz_cvtepu8_epi32(0xFFFF, s);
  // Table number s + d * 256 plus the table's misalignment gives each entry's byte distance from
  // `words`.
  const U32x16 a = (si | ((U32x16)_mm512_maskz_cvtepu8_epi32(0xFFFF, d) << 8)) + off;
  // a >> 2 is the word holding the entry. Each lane reads one aligned word.
  const U32x16 w = (U32x16)_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, (__m512i)(a >> 2), words, 4);
  // The entry is shifted down by 8 * (a & 3) bits and the low byte kept. For a table two bytes
  // past a word boundary, s = 1 and d = 0 give a = 3: word 0, shift 24, which is the table's byte
  // 1.
  return _mm512_maskz_cvtepi32_epi8(0xFFFF, (__m512i)(w >> ((a & 3) << 3)));
}

// The translucency table through gathers, sixteen pixels each: every lane reads the
// aligned 32-bit word that holds its entry (so no read leaves the words the table lies
// in) and shifts the entry down. The key rules are lane masks over the 64 pixels.
__attribute__((target(VSN_AVX512))) void HalfRow8Gather(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* table,
                                                        int keyed, uint8_t key, uint8_t dkey) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(table);
  // The table address is rounded down to a four-byte boundary. The rounding remainder `off` is
  // added to every table number in HalfGather16.
  const int* words = reinterpret_cast<const int*>(at & ~uintptr_t{3});
  const U32x16 off = (U32x16)_mm512_set1_epi32(static_cast<int>(at & 3));
  const __m512i k = _mm512_set1_epi8(static_cast<char>(key)), dk = _mm512_set1_epi8(static_cast<char>(dkey));
  for (int x = 0; x < n; x += 64) {
    // Lanes past the row load as zero and still fetch table entry 0, but they are never stored.
    const __mmask64 in = n - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - x)) - 1;
    const __m512i s = _mm512_maskz_loadu_epi8(in, sp + x), d = _mm512_maskz_loadu_epi8(in, dp + x);
    __m512i t = _mm512_setzero_si512();
    t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<0>(s), Quarter<0>(d)), 0);
    t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<1>(s), Quarter<1>(d)), 1);
    t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<2>(s), Quarter<2>(d)), 2);
    t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<3>(s), Quarter<3>(d)), 3);
    // A destination byte equal to `dkey` takes the source byte in place of the table entry.
    t = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(d, dk), t, s);
    const __mmask64 put = keyed ? _mm512_mask_cmpneq_epi8_mask(in, s, k) : in;
    _mm512_mask_storeu_epi8(dp + x, put, t);
  }
}

// A table of 256 bytes as four registers: two two-register byte permutes look up the
// low seven bits, the top bit picks between them.
__attribute__((target(VSN_AVX512 ",avx512vbmi"))) void LutRow8KeyedVbmi(uint8_t* dp, const uint8_t* sp, int n,
                                                                      const uint8_t* lut, int keyed, uint8_t key) {
  // The whole 256-byte table is held in four registers, loaded once per call.
  const __m512i t0 = _mm512_loadu_si512(lut), t1 = _mm512_loadu_si512(lut + 64);
  const __m512i t2 = _mm512_loadu_si512(lut + 128), t3 = _mm512_loadu_si512(lut + 192);
  const __m512i k = _mm512_set1_epi8(static_cast<char>(key));
  for (int x = 0; x < n; x += 64) {
    const __mmask64 in = n - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - x)) - 1;
    const __m512i s = _mm512_maskz_loadu_epi8(in, sp + x);
    // A two-register byte permute indexes 128 bytes by bits 0..6: bit 6 picks t0 or t1 (t2 or t3),
    // bits 0..5 the byte.
    const __m512i lo = _mm512_permutex2var_epi8(t0, s, t1), hi = _mm512_permutex2var_epi8(t2, s, t3);
    // Bit 7 of the source picks the upper half. For 0xC5, bit 6 selects t3 and the low bits give
    // byte 5, which is lut[197] = lut[0xC5].
    const __m512i v = _mm512_mask_blend_epi8(_mm512_movepi8_mask(s), lo, hi);
    const __mmask64 put = keyed ? _mm512_mask_cmpneq_epi8_mask(in, s, k) : in;
    _mm512_mask_storeu_epi8(dp + x, put, v);
  }
}

constexpr sKernels kAvx512 = {
    "avx512",           KeyCopy8Avx512,     KeyCopy16Avx512,      KeyCopy32Avx512,     AlphaCopyAvx512,
    BlendAvx512,        XrgbRowAvx512,      BlendScaledRowAvx512, TintBlendRowAvx512,  TintSelectRowAvx512,
    AlphaOverRowAvx512, HalfRow16Avx512,    HalfRow32Avx512,      TintRow32Avx512,     FadeRow32Avx512,
    GatherRow8Avx512,   GatherRow16Avx512,  GatherRow32Lanes512,  StepRow8Avx512, StepRow16Avx512, StepRow32Avx512, LensRowAvx512,
    MapRow16Avx512, LutRow8KeyedAvx512, HalfRow8Gather, LensIndexRowAvx512,
};

// The byte permutes of HalfRow8Runs.
struct sRunPermutes {
  // Permuting by row r moves every byte up 2^r lanes, so lane j receives lane j - 2^r. Row 0 gives
  // each pixel its left neighbour, and rows 0..5 drive the running count of run heads.
  alignas(64) uint8_t back[6][64];   // byte j of row r: j - 2^r (the lanes below 2^r are masked off)
  // Interleaving the source and destination bytes puts each pixel's table number s + d * 256 in
  // one little-endian word. Indices of 64 and above take from the permute's second register, the
  // destination.
  alignas(64) uint8_t pairs[2][64];  // source byte, then destination byte (+ 64), of pixels 0..31, 32..63
};
// Evaluated at compile time, so the permute rows are constant data.
constexpr sRunPermutes MakeRunPermutes() {
  sRunPermutes t{};
  for (int r = 0; r < 6; ++r)
    for (int j = 0; j < 64; ++j) t.back[r][j] = static_cast<uint8_t>((j - (1 << r)) & 63);
  for (int h = 0; h < 2; ++h)
    for (int j = 0; j < 32; ++j) {
      t.pairs[h][2 * j] = static_cast<uint8_t>(32 * h + j);
      t.pairs[h][2 * j + 1] = static_cast<uint8_t>(64 + 32 * h + j);
    }
  return t;
}
constexpr sRunPermutes kRunPermutes = MakeRunPermutes();

// The translucency table where pixels come in runs: a pixel whose source and destination
// equal its left neighbour's takes the same entry, so only the first of every run looks
// the table up. Per 64 pixels: the run heads' table numbers are compressed (VBMI2) and
// looked up one by one, every pixel's run is the count of heads up to it, and one byte
// permute hands every pixel its run's entry. Where most pixels head a run the 64 are
// gathered as HalfRow8Gather does.
#define VSN_VBMI VSN_AVX512 ",avx512vbmi,avx512vbmi2"
// Byte pixels where runs are common, for example flat areas and repeated patterns.
__attribute__((target(VSN_VBMI))) void HalfRow8Runs(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* table,
                                                    int keyed, uint8_t key, uint8_t dkey) {
  // The heads' table numbers and their looked-up entries, at most 64 of each per group.
  alignas(64) uint16_t heads[64];
  alignas(64) uint8_t entries[64];
  __m512i up[6];
  for (int r = 0; r < 6; ++r) up[r] = _mm512_load_si512(kRunPermutes.back[r]);
  const __m512i pairLo = _mm512_load_si512(kRunPermutes.pairs[0]), pairHi = _mm512_load_si512(kRunPermutes.pairs[1]);
  const uintptr_t at = reinterpret_cast<uintptr_t>(table);
  const int* words = reinterpret_cast<const int*>(at & ~uintptr_t{3});
  const U32x16 off = (U32x16)_mm512_set1_epi32(static_cast<int>(at & 3));
  const __m512i k = _mm512_set1_epi8(static_cast<char>(key)), dk = _mm512_set1_epi8(static_cast<char>(dkey));
  const __m512i one = _mm512_set1_epi8(1);
  for (int x = 0; x < n; x += 64) {
    const __mmask64 in = n - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - x)) - 1;
    const __m512i s = _mm512_maskz_loadu_epi8(in, sp + x), d = _mm512_maskz_loadu_epi8(in, dp + x);
    // Lane 0 has no left neighbour inside the group, so it always heads a run, and every group of
    // 64 starts a new lookup.
    const __mmask64 notFirst = ~__mmask64{1};
    // A pixel continues a run only when both its source and its destination equal the pixel to its
    // left.
    const __mmask64 same = _mm512_mask_cmpeq_epi8_mask(notFirst, s, _mm512_maskz_permutexvar_epi8(notFirst, up[0], s)) &
                           _mm512_cmpeq_epi8_mask(d, _mm512_maskz_permutexvar_epi8(notFirst, up[0], d));
    // Masking with `in` keeps lanes past the row from counting as heads.
    const __mmask64 head = ~same & in;
    const __mmask32 headLo = static_cast<__mmask32>(head), headHi = static_cast<__mmask32>(head >> 32);
    // `lo` is both the number of heads among pixels 0..31 and where the second half's compressed
    // numbers start.
    const int lo = __builtin_popcount(headLo), all = lo + __builtin_popcount(headHi);
    __m512i t;
    // Above 24 heads the 64 pixels are gathered as HalfRow8Gather does. For example a group of 64
    // distinct pixels has 64 heads and goes this way.
    if (all > 24) {
      t = _mm512_setzero_si512();
      t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<0>(s), Quarter<0>(d)), 0);
      t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<1>(s), Quarter<1>(d)), 1);
      t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<2>(s), Quarter<2>(d)), 2);
      t = _mm512_inserti32x4(t, HalfGather16(words, off, Quarter<3>(s), Quarter<3>(d)), 3);
    } else {
      // Table numbers source + destination * 256 as words, the heads' packed to the front.
      const __m512i numLo = _mm512_permutex2var_epi8(s, pairLo, d);
      const __m512i numHi = _mm512_permutex2var_epi8(s, pairHi, d);
      // The low half's heads fill heads[0 .. lo - 1].
      _mm512_store_si512(heads, _mm512_maskz_compress_epi16(headLo, numLo));
      // This store is unaligned because it starts at heads + lo. Since lo is at most 32, its 32
      // words stay within the 64 words of `heads`.
      _mm512_storeu_si512(heads + lo, _mm512_maskz_compress_epi16(headHi, numHi));
      // One table read per run head, at most 24 of them.
      for (int j = 0; j < all; ++j) entries[j] = table[heads[j]];
      // Every pixel's run: the heads up to it, less one.
      __m512i run = _mm512_maskz_mov_epi8(head, one);
      // Six doubling steps (1, 2, 4, 8, 16, 32 lanes) sum the head flags, leaving each lane the
      // number of heads from lane 0 up to itself. For example heads at lanes 0 and 3 give 1, 1, 1,
      // 2, 2 …
      for (int r = 0; r < 6; ++r)
        run = _mm512_add_epi8(run, _mm512_maskz_permutexvar_epi8(~__mmask64{0} << (1 << r), up[r], run));
      // Lane 0 is a head whenever the group holds a pixel, so run - 1 is in 0 .. all - 1 and every
      // lane's index lands on a filled entry.
      t = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_sub_epi8(run, one), _mm512_load_si512(entries));
    }
    // The `dkey` and key rules are applied after the lookup, the same way on both paths.
    t = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(d, dk), t, s);
    const __mmask64 put = keyed ? _mm512_mask_cmpneq_epi8_mask(in, s, k) : in;
    _mm512_mask_storeu_epi8(dp + x, put, t);
  }
}

// With byte permutes and compresses (VBMI, VBMI2): the table of 256 is four registers,
// and the translucency table is looked up once a run.
constexpr sKernels WithVbmi(sKernels k) {
  // Starts from the AVX-512 table and swaps in only the byte lookup and the translucency row;
  // every other entry stays the AVX-512 form.
  k.name = "avx512vbmi";
  k.lutRow8Keyed = LutRow8KeyedVbmi;
  k.halfRow8 = HalfRow8Runs;
  return k;
}
constexpr sKernels kAvx512Vbmi = WithVbmi(kAvx512);

#undef VSN_VBMI
#undef VSN_AVX512
#undef VSN_BLEND_LANES

// __builtin_cpu_init is called first, so the feature check holds even if this runs while other
// static initialisers are still running.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
// HasAvx512 runs first and has already called __builtin_cpu_init, and the && stops there when it
// fails.
bool HasAvx512Vbmi() {
  return HasAvx512() && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
}

#endif  // VSN_PIXEL_X86

// The one place where the processor is asked.
const sKernels& Select() {
#if VSN_PIXEL_X86
  // Widest instruction set first, so the first supported one wins.
  if (HasAvx512Vbmi()) return kAvx512Vbmi;
  if (HasAvx512()) return kAvx512;
  if (HasAvx2()) return kAvx2;
#endif
  return kPortable;
}

}  // namespace

// The function-local static is initialised once, on the first call, and thread-safely under C++11
// rules. The processor is asked only then, and the reference points at a table with static
// storage.
const sKernels& Fast() {
  static const sKernels& chosen = Select();
  return chosen;
}

// Always the baseline table, whatever the processor supports.
const sKernels& Portable() { return kPortable; }

// The portable table first, then each wider table the processor supports, narrowest to widest.
std::vector<const sKernels*> Available() {
  std::vector<const sKernels*> v{&kPortable};
#if VSN_PIXEL_X86
  if (HasAvx2()) v.push_back(&kAvx2);
  if (HasAvx512()) v.push_back(&kAvx512);
  if (HasAvx512Vbmi()) v.push_back(&kAvx512Vbmi);
#endif
  return v;
}

// --- Loops with one form only ----------------------------------------------------------

void LutRow8(uint32_t* dp, const uint8_t* sp, int n, const uint32_t* lut) {
  // Each byte indexes a 256-entry table of 32-bit pixels, for example a palette expanded to 32-bit
  // colours.
  for (int x = 0; x < n; ++x) dp[x] = lut[sp[x]];
}

// Coverage 0 leaves the pixel, and 255 writes `argb` whole, its own alpha included. Coverage in
// between is used as the alpha of the colour, either blended over the destination or stored as it
// is. For example coverage 128 with blend off stores 0x80 followed by the colour bytes.
void CoverageArgb(uint32_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h, uint32_t argb,
                  bool blend) {
  const uint32_t rgb = argb & 0xFFFFFFu;
  for (int y = 0; y < h; ++y, dp += dpitch, cov += cpitch)
    for (int x = 0; x < w; ++x) {
      const uint32_t a = cov[x];
      if (a == 0) continue;
      if (a == 255)
        dp[x] = argb;
      else
        dp[x] = blend ? BlendPixel((a << 24) | rgb, dp[x]) : (a << 24) | rgb;
    }
}

namespace {
// Coverage of 128 or more writes the pixel and anything less keeps the destination, so 127 is
// skipped.
template <typename T>
void CoverageMono(T* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h, T pixel) {
  for (int y = 0; y < h; ++y, dp += dpitch, cov += cpitch)
    for (int x = 0; x < w; ++x)
      if (cov[x] >= 128) dp[x] = pixel;
}
}  // namespace

// Fixed-width entry points over the shared template, for 8-, 16- and 32-bit surfaces.
void CoverageMono8(uint8_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h, uint8_t pixel) {
  CoverageMono(dp, dpitch, cov, cpitch, w, h, pixel);
}
void CoverageMono16(uint16_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h,
                    uint16_t pixel) {
  CoverageMono(dp, dpitch, cov, cpitch, w, h, pixel);
}
void CoverageMono32(uint32_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h,
                    uint32_t pixel) {
  CoverageMono(dp, dpitch, cov, cpitch, w, h, pixel);
}

}  // namespace pixel

namespace pixel {
// Uses the baseline build of FadeBody32 directly, without going through the kernel tables.
void FadeRow32(uint32_t* dp, const uint32_t* sp, int n, uint32_t rgb, int level) { FadeBody32(dp, sp, n, rgb, level); }

}  // namespace pixel
