#include "graphics/pixel_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VSN_PIXEL_X86 1
#endif

namespace pixel {
namespace {

// --- Portable forms --------------------------------------------------------------------
// Plain loops, written as selects so that the compiler may do many pixels at once.

template <typename T>
void KeyCopyPortable(T* dp, ptrdiff_t dpitch, const T* sp, ptrdiff_t spitch, int w, int h, T key) {
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; ++x) dp[x] = sp[x] != key ? sp[x] : dp[x];
}

void AlphaCopyPortable(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch, int w, int h) {
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; ++x) dp[x] = (sp[x] >> 24) ? sp[x] : dp[x];
}

void BlendPortable(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp, ptrdiff_t spitch, int w, int h) {
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; ++x) dp[x] = BlendPixel(sp[x], dp[x]);
}

void XrgbRowPortable(uint32_t* dp, const uint32_t* sp, int n) {
  for (int x = 0; x < n; ++x) dp[x] = sp[x] & 0xFFFFFFu;
}

constexpr sKernels kPortable = {
    "portable",     KeyCopyPortable<uint8_t>, KeyCopyPortable<uint16_t>, KeyCopyPortable<uint32_t>,
    AlphaCopyPortable, BlendPortable,         XrgbRowPortable,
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

typedef uint32_t U32x8 __attribute__((vector_size(32)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));
VSN_BLEND_LANES(BlendLanes8, U32x8, U16x16, "avx2")

__attribute__((target("avx2"))) inline __m256i TailMask8(int n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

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
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x), _mm256_blendv_epi8(s, d, eq));
    }
    for (int x = body; x < w; ++x) dp[x] = sp[x] != key ? sp[x] : dp[x];
  }
}

__attribute__((target("avx2"))) void KeyCopy32Avx2(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp,
                                                   ptrdiff_t spitch, int w, int h, uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  const __m256i tail = TailMask8(w & 7);
  const int body = w & ~7;
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch) {
    for (int x = 0; x < body; x += 8) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x), _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi32(s, k)));
    }
    if (body < w) {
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
  for (; x + 8 <= n; x += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x),
                        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + x)), m));
  for (; x < n; ++x) dp[x] = sp[x] & 0xFFFFFFu;
}

constexpr sKernels kAvx2 = {
    "avx2",        KeyCopyAvx2<uint8_t>, KeyCopyAvx2<uint16_t>, KeyCopy32Avx2,
    AlphaCopyAvx2, BlendAvx2,            XrgbRowAvx2,
};

// --- AVX-512 (F and BW): a register of sixteen 32-bit pixels, 32 words or 64 bytes; every
// group is loaded and stored under a lane mask, the last one cut to the block.

typedef uint32_t U32x16 __attribute__((vector_size(64)));
typedef uint16_t U16x32 __attribute__((vector_size(64)));
#define VSN_AVX512 "avx512f,avx512bw"
VSN_BLEND_LANES(BlendLanes16, U32x16, U16x32, VSN_AVX512)

__attribute__((target(VSN_AVX512))) void KeyCopy8Avx512(uint8_t* dp, ptrdiff_t dpitch, const uint8_t* sp,
                                                        ptrdiff_t spitch, int w, int h, uint8_t key) {
  const __m512i k = _mm512_set1_epi8(static_cast<char>(key));
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; x += 64) {
      const __mmask64 in = w - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (w - x)) - 1;
      const __m512i s = _mm512_maskz_loadu_epi8(in, sp + x);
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
      _mm512_mask_storeu_epi32(dp + x, _mm512_mask_test_epi32_mask(in, s, alpha), s);
    }
}

__attribute__((target(VSN_AVX512))) void BlendAvx512(uint32_t* dp, ptrdiff_t dpitch, const uint32_t* sp,
                                                     ptrdiff_t spitch, int w, int h) {
  for (int y = 0; y < h; ++y, dp += dpitch, sp += spitch)
    for (int x = 0; x < w; x += 16) {
      const __mmask16 in = LaneMask16(w - x);
      const U32x16 s = (U32x16)_mm512_maskz_loadu_epi32(in, sp + x);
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

constexpr sKernels kAvx512 = {
    "avx512",        KeyCopy8Avx512, KeyCopy16Avx512, KeyCopy32Avx512,
    AlphaCopyAvx512, BlendAvx512,    XrgbRowAvx512,
};

#undef VSN_AVX512
#undef VSN_BLEND_LANES

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#endif  // VSN_PIXEL_X86

// The one place where the processor is asked.
const sKernels& Select() {
#if VSN_PIXEL_X86
  if (HasAvx512()) return kAvx512;
  if (HasAvx2()) return kAvx2;
#endif
  return kPortable;
}

}  // namespace

const sKernels& Fast() {
  static const sKernels& chosen = Select();
  return chosen;
}

const sKernels& Portable() { return kPortable; }

std::vector<const sKernels*> Available() {
  std::vector<const sKernels*> v{&kPortable};
#if VSN_PIXEL_X86
  if (HasAvx2()) v.push_back(&kAvx2);
  if (HasAvx512()) v.push_back(&kAvx512);
#endif
  return v;
}

// --- Loops with one form only ----------------------------------------------------------

void LutRow8(uint32_t* dp, const uint8_t* sp, int n, const uint32_t* lut) {
  for (int x = 0; x < n; ++x) dp[x] = lut[sp[x]];
}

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
template <typename T>
void CoverageMono(T* dp, ptrdiff_t dpitch, const uint8_t* cov, ptrdiff_t cpitch, int w, int h, T pixel) {
  for (int y = 0; y < h; ++y, dp += dpitch, cov += cpitch)
    for (int x = 0; x < w; ++x)
      if (cov[x] >= 128) dp[x] = pixel;
}
}  // namespace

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
void FadeRow32(uint32_t* dp, const uint32_t* sp, int n, uint32_t rgb, int level) {
  const uint32_t l = static_cast<uint32_t>(level < 0 ? 0 : (level > 256 ? 256 : level));
  const uint32_t il = 256 - l;
  const uint32_t crb = (rgb & 0x00FF00FFu) * il;         // red and blue, 16 bits each
  const uint32_t cg = ((rgb >> 8) & 0x000000FFu) * il;   // green
  for (int i = 0; i < n; ++i) {
    const uint32_t p = sp[i];
    const uint32_t rb = (((p & 0x00FF00FFu) * l + crb) >> 8) & 0x00FF00FFu;
    const uint32_t g = ((((p >> 8) & 0x000000FFu) * l + cg)) & 0x0000FF00u;
    dp[i] = (p & 0xFF000000u) | rb | g;
  }
}
}  // namespace pixel
