#pragma once
// The pixel loops of the software renderers, in one place. The loops that gain from a
// wider instruction set come in a portable form and, on x86-64, in forms built for AVX2
// and for AVX-512 (with byte and word lanes); one table of the best forms the processor
// runs is chosen once, on first use (Fast()). Every form of a loop writes the same
// bytes as the portable one, which is the reference.
//
// A block is `w` x `h` pixels whose rows lie `dpitch` / `spitch` pixels apart (pixels,
// not bytes). Source and destination blocks never overlap.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixel {

// Source-over blending of one ARGB texel, as the Direct3D back end blends (source alpha
// and inverse source alpha on every channel, alpha included):
//   out.c = (s.c * a + d.c * (255 - a)) / 255   for c in r, g, b, and
//   out.a = (a * a + d.a * (255 - a)) / 255.
// It gives the destination back for a = 0 and the source for a = 255.
inline uint32_t BlendPixel(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const uint32_t ia = 255 - a;
  const uint32_t r = (((s >> 16) & 255) * a + ((d >> 16) & 255) * ia) / 255;
  const uint32_t g = (((s >> 8) & 255) * a + ((d >> 8) & 255) * ia) / 255;
  const uint32_t b = ((s & 255) * a + (d & 255) * ia) / 255;
  const uint32_t oa = (a * a + (d >> 24) * ia) / 255;
  return (oa << 24) | (r << 16) | (g << 8) | b;
}

struct sKernels {
  const char* name;
  // Colour-keyed copies: every source pixel other than `key` replaces the destination's.
  void (*keyCopy8)(uint8_t* dp, ptrdiff_t dpitch, const uint8_t* sp, ptrdiff_t spitch, int w, int h, uint8_t key);
  void (*keyCopy16)(uint16_t* dp, ptrdiff_t dpitch, const uint16_t* sp, ptrdiff_t spitch, int w, int h,
                    uint16_t key);
  void (*keyCopy32)(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch, int w, int h,
                    uint32_t key);
  // ARGB: every texel whose alpha is not 0 replaces the destination's, as it is.
  void (*alphaCopy32)(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch, int w, int h);
  // ARGB: BlendPixel on every texel.
  void (*blend32)(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch, int w, int h);
  // One row of the finished picture: the colour of 32-bit pixels, alpha (or padding) cleared.
  void (*xrgbRow)(uint32_t* dp, const uint32_t* sp, int n);

  // --- Image effects, one row of `n` pixels ---
  // ARGB: BlendPixel of every texel whose alpha is first scaled to alpha * op / 255
  // (op 0..255): a picture laid over at part opacity.
  void (*blendScaledRow32)(uint32_t* dp, const uint32_t* sp, int n, uint32_t op);
  // ARGB: every texel tinted, then BlendPixel: each colour channel c becomes
  // c * a / 255 + add.c (a 0..255, add.c no more than 255 - a), alpha kept.
  void (*tintBlendRow32)(uint32_t* dp, const uint32_t* sp, int n, uint32_t a, uint32_t add);
  // tintBlendRow32 for texels whose alpha is 0 or 255 only (pictures with a colour key):
  // the tinted texel where it is opaque, the destination where it is see-through.
  void (*tintSelectRow32)(uint32_t* dp, const uint32_t* sp, int n, uint32_t a, uint32_t add);
  // ARGB: every texel whose alpha is not 0 as it is, every other one becomes `under`
  // (a keyed picture drawn opaque: its see-through texels show the transparent colour).
  void (*alphaOverRow32)(uint32_t* dp, const uint32_t* sp, int n, uint32_t under);
  // Screen formats: the translucent half of DirectDraw. A source pixel equal to `key`
  // is skipped when `keyed`; one over a destination pixel equal to `dkey` (32 bits: its
  // colour) replaces it; any other becomes the channel-wise average of the two, rounded
  // down (`low`: the lowest bit of every 16-bit channel).
  void (*halfRow16)(uint16_t* dp, const uint16_t* sp, int n, uint16_t low, int keyed, uint16_t key, uint16_t dkey);
  void (*halfRow32)(uint32_t* dp, const uint32_t* sp, int n, int keyed, uint32_t key, uint32_t dkey);
  // 32-bit screen pixels moved `shift` halvings toward a colour: every channel c becomes
  // (c + add.c) >> shift (add.c = colour * (2^shift - 1)); the top byte becomes 0. A
  // source pixel equal to `key` is skipped when `keyed`.
  void (*tintRow32)(uint32_t* dp, const uint32_t* sp, int n, uint32_t addRB, uint32_t addG, int shift, int keyed,
                    uint32_t key);
  // FadeRow32 (below).
  void (*fadeRow32)(uint32_t* dp, const uint32_t* sp, int n, uint32_t rgb, int level);
  // Pixels fetched from anywhere in a picture: dp[i] becomes base[idx[i]], except where
  // idx[i] is below 0 or the source pixel is skipped (`skip`: see eSkip).
  void (*gatherRow8)(uint8_t* dp, const uint8_t* base, const int32_t* idx, int n, int skip, uint32_t key);
  void (*gatherRow16)(uint16_t* dp, const uint16_t* base, const int32_t* idx, int n, int skip, uint32_t key);
  void (*gatherRow32)(uint32_t* dp, const uint32_t* base, const int32_t* idx, int n, int skip, uint32_t key);
  // Pixels along a straight line through a picture (a turned picture's row):
  // dp[i] becomes base[(v_i >> 10) * pitch + (u_i >> 10)] with u_i = u + du * i and
  // v_i = v + dv * i (10 fraction bits), except where the source pixel is skipped
  // (`skip`: see eSkip). Every point of the row must lie inside the picture; the picture
  // is at most 16,384 pixels a side.
  void (*stepRow8)(uint8_t* dp, const uint8_t* base, int32_t pitch, int32_t u, int32_t v, int32_t du, int32_t dv,
                   int n, int skip, uint32_t key);
  void (*stepRow16)(uint16_t* dp, const uint16_t* base, int32_t pitch, int32_t u, int32_t v, int32_t du,
                    int32_t dv, int n, int skip, uint32_t key);
  void (*stepRow32)(uint32_t* dp, const uint32_t* base, int32_t pitch, int32_t u, int32_t v, int32_t du,
                    int32_t dv, int n, int skip, uint32_t key);
  // The lens's offsets for one |row| `ja` and the |columns| ia = i0 .. i0 + n - 1:
  // z = sqrt(max(0, f2 - ia^2 - ja^2)); where z is 0 the offsets are (ia, ja), elsewhere
  // ia * depth / z and ja * depth / z rounded to nearest (held below 1e9).
  void (*lensRow)(int32_t* offI, int32_t* offJ, int64_t i0, int n, int64_t ja, double f2, double depth);
  // 16-bit screen pixels (5-6-5, or 5-5-5 with the top bit left 0): every channel widened
  // to 8 bits (v << 3 | v >> 2, six bits v << 2 | v >> 4) becomes (c * mul + add.c) >> shift,
  // which must stay below 65,536 before the shift and below 256 after it, and is narrowed
  // back to its width. A source pixel equal to `key` is skipped when `keyed`.
  void (*mapRow16)(uint16_t* dp, const uint16_t* sp, int n, bool rgb555, uint16_t mul, const uint16_t add[3],
                   int shift, int keyed, uint16_t key);
  // Every 8-bit pixel through a table of 256, a source pixel equal to `key` skipped when
  // `keyed`.
  void (*lutRow8Keyed)(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* lut, int keyed, uint8_t key);
  // The translucent half of 8-bit DirectDraw through the table of 65,536: a source pixel
  // equal to `key` is skipped when `keyed`; one over `dkey` replaces it; any other becomes
  // table[source + destination * 256].
  void (*halfRow8)(uint8_t* dp, const uint8_t* sp, int n, const uint8_t* table, int keyed, uint8_t key,
                   uint8_t dkey);
  // The lens's source pixel numbers for one run of `n` pixels from lensRow's offsets:
  // idx[k] is origin + oy * pitch + ox for the offsets (ox, oy) = (offI[k], offJ[k]), or
  // with `mirror` (-offI[-k], offJ[-k]) (the left half of a row, read backwards); oy is
  // negated with `flipJ` (the rows above the centre). Offsets outside the box
  // xlo <= ox <= xhi, ylo <= oy <= yhi (box = {xlo, xhi, ylo, yhi}) give -1.
  // Returns how many offsets fell outside.
  int (*lensIndexRow)(int32_t* idx, const int32_t* offI, const int32_t* offJ, int n, int mirror, int flipJ,
                      const int32_t* box, uint32_t origin, uint32_t pitch);
};

// What a gathered pixel is skipped for.
// kTakeAll: nothing is skipped and every idx[i] is 0 or more (the caller knows it), so
// the loop need not look at the destination.
enum eSkip : int { kSkipNone = 0, kSkipKey = 1, kSkipClearAlpha = 2, kTakeAll = 3 };

// The table for this processor.
const sKernels& Fast();
// The reference forms.
const sKernels& Portable();
// Every table this processor can run, the portable one first (tests and benchmarks).
std::vector<const sKernels*> Available();

// --- Loops with one form only --------------------------------------------------------

// A row of 32-bit pixels blended toward one colour: every channel becomes
// (colour * (256 - level) + pixel * level) >> 8, level 0..256; the top byte (alpha or
// padding) is kept. Two channels share one multiply: the weights sum to 256, so no lane
// carries into the next.
void FadeRow32(uint32_t* dp, const uint32_t* sp, int n, uint32_t rgb, int level);

// One row of the finished picture from 8-bit palette numbers.
void LutRow8(uint32_t* dp, const uint8_t* sp, int n, const uint32_t* lut);

// A coverage mask (0..255, rows `cpitch` bytes apart) painted in one colour.
// ARGB: coverage 255 writes `argb`; partial coverage is blended (`blend`) or becomes
// the texel's alpha under the colour (a picture that keeps the mask for later copies).
void CoverageArgb(uint32_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h, uint32_t argb,
                  bool blend);
// Screen formats without alpha: coverage of 128 and more writes `pixel`.
void CoverageMono8(uint8_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h, uint8_t pixel);
void CoverageMono16(uint16_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h,
                    uint16_t pixel);
void CoverageMono32(uint32_t* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h,
                    uint32_t pixel);

}  // namespace pixel
