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
};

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
