// Every form of a pixel loop this processor runs writes the bytes of the portable form,
// and nothing outside its block.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/pixel_kernels.h"

namespace {

using pixel::sKernels;

constexpr int kGuard = 80;  // pixels before and after every block, which must stay as they were

// A block with its guards: `pitch` pixels a row, `h` rows.
template <typename T>
struct Buffer {
  std::vector<T> v;
  int pitch = 0;
  T* Block() { return v.data() + kGuard; }
};

template <typename T>
Buffer<T> MakeBuffer(std::mt19937& rng, int w, int h, const std::function<T()>& pick) {
  Buffer<T> b;
  b.pitch = w + static_cast<int>(rng() % 20);
  b.v.resize(static_cast<size_t>(b.pitch) * static_cast<size_t>(h) + 2 * kGuard);
  for (T& x : b.v) x = pick();
  return b;
}

// Pixel values that hit the edges of every kernel: the key, the two alpha extremes and
// anything in between.
struct Picker {
  std::mt19937& rng;
  uint32_t key;
  uint32_t Argb() {
    const uint32_t rgb = rng() & 0xFFFFFFu;
    switch (rng() % 4) {
      case 0: return rgb;
      case 1: return 0xFF000000u | rgb;
      default: return rng();
    }
  }
  template <typename T>
  T Keyed() {
    return rng() % 3 == 0 ? static_cast<T>(key) : static_cast<T>(rng());
  }
};

// Runs `run` on copies of the same destination with the portable table and with `k`.
template <typename T, typename S, typename Run>
void Compare(const sKernels& k, const char* what, int cases, const std::function<T()>& dstPick,
             const std::function<S()>& srcPick, Run run) {
  std::mt19937 rng(12345);
  for (int c = 0; c < cases; ++c) {
    // Mostly narrow blocks (glyph cells, sprite rows), now and then a wide one.
    const int w = c % 10 == 0 ? static_cast<int>(rng() % 700) : static_cast<int>(rng() % 70);
    const int h = static_cast<int>(rng() % 5);
    Buffer<T> want = MakeBuffer<T>(rng, w, h, dstPick);
    Buffer<T> got = want;
    const Buffer<T> before = want;
    Buffer<S> src = MakeBuffer<S>(rng, w, h, srcPick);
    run(pixel::Portable(), want.Block(), want.pitch, src.Block(), src.pitch, w, h);
    run(k, got.Block(), got.pitch, src.Block(), src.pitch, w, h);
    ASSERT_EQ(want.v, got.v) << k.name << " " << what << " w " << w << " h " << h << " case " << c;
    // The reference itself stays inside the block.
    for (int i = 0; i < kGuard; ++i) {
      ASSERT_EQ(want.v[i], before.v[i]) << what;
      ASSERT_EQ(want.v[want.v.size() - 1 - i], before.v[before.v.size() - 1 - i]) << what;
    }
  }
}

TEST(PixelKernels, EveryFormMatchesThePortableOne) {
  const std::vector<const sKernels*> tables = pixel::Available();
  if (tables.size() < 2) GTEST_SKIP() << "only the portable forms run on this processor";
  bool fastListed = false;
  for (const sKernels* k : tables) fastListed = fastListed || k == &pixel::Fast();
  EXPECT_TRUE(fastListed) << pixel::Fast().name;
  constexpr int kCases = 400;
  for (const sKernels* k : tables) {
    if (k == &pixel::Portable()) continue;
    SCOPED_TRACE(k->name);
    std::mt19937 rng(99);
    for (uint32_t key : {0u, 0x00FF00FFu, 0xFFFFFFFFu, 0x12345678u}) {
      Picker p{rng, key};
      Compare<uint8_t, uint8_t>(
          *k, "keyCopy8", kCases, [&] { return p.Keyed<uint8_t>(); }, [&] { return p.Keyed<uint8_t>(); },
          [&](const sKernels& t, uint8_t* d, int dp, const uint8_t* s, int sp, int w, int h) {
            t.keyCopy8(d, dp, s, sp, w, h, static_cast<uint8_t>(key));
          });
      Compare<uint16_t, uint16_t>(
          *k, "keyCopy16", kCases, [&] { return p.Keyed<uint16_t>(); }, [&] { return p.Keyed<uint16_t>(); },
          [&](const sKernels& t, uint16_t* d, int dp, const uint16_t* s, int sp, int w, int h) {
            t.keyCopy16(d, dp, s, sp, w, h, static_cast<uint16_t>(key));
          });
      Compare<uint32_t, uint32_t>(
          *k, "keyCopy32", kCases, [&] { return p.Keyed<uint32_t>(); }, [&] { return p.Keyed<uint32_t>(); },
          [&](const sKernels& t, uint32_t* d, int dp, const uint32_t* s, int sp, int w, int h) {
            t.keyCopy32(d, dp, s, sp, w, h, key);
          });
    }
    Picker p{rng, 0};
    const std::function<uint32_t()> argb = [&] { return p.Argb(); };
    Compare<uint32_t, uint32_t>(*k, "alphaCopy32", kCases, argb, argb,
                                [&](const sKernels& t, uint32_t* d, int dp, const uint32_t* s, int sp, int w, int h) {
                                  t.alphaCopy32(d, dp, s, sp, w, h);
                                });
    Compare<uint32_t, uint32_t>(*k, "blend32", kCases, argb, argb,
                                [&](const sKernels& t, uint32_t* d, int dp, const uint32_t* s, int sp, int w, int h) {
                                  t.blend32(d, dp, s, sp, w, h);
                                });
    Compare<uint32_t, uint32_t>(*k, "xrgbRow", kCases, argb, argb,
                                [&](const sKernels& t, uint32_t* d, int dp, const uint32_t* s, int sp, int w, int h) {
                                  for (int y = 0; y < h; ++y) t.xrgbRow(d + y * dp, s + y * sp, w);
                                });
  }
}

// The blend of every pair of channel values against every alpha, through each table.
TEST(PixelKernels, BlendIsExactForEveryAlpha) {
  std::vector<uint32_t> src, dst;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; c += 5)
      for (uint32_t e = 0; e < 256; e += 17) {
        src.push_back((a << 24) | (c << 16) | ((255 - c) << 8) | (c ^ 0x5A));
        dst.push_back((e << 24) | ((255 - e) << 16) | (e << 8) | (e ^ 0xA5));
      }
  for (const sKernels* k : pixel::Available()) {
    std::vector<uint32_t> out = dst;
    k->blend32(out.data(), 0, src.data(), 0, static_cast<int>(out.size()), 1);
    for (size_t i = 0; i < out.size(); ++i) {
      const uint32_t s = src[i], d = dst[i], a = s >> 24;
      uint32_t want = 0;
      for (int sh = 0; sh < 24; sh += 8)
        want |= ((((s >> sh) & 255) * a + ((d >> sh) & 255) * (255 - a)) / 255) << sh;
      want |= ((a * a + (d >> 24) * (255 - a)) / 255) << 24;
      ASSERT_EQ(out[i], want) << k->name << " at " << i;
    }
  }
}

}  // namespace

TEST(PixelKernels, FadeRowMatchesThePerChannelFormula) {
  std::vector<uint32_t> src, out(512);
  for (uint32_t i = 0; i < 512; ++i) src.push_back(i * 0x9E3779B1u);
  for (int level : {0, 1, 77, 128, 255, 256}) {
    const uint32_t colour = 0x12F0A5;
    pixel::FadeRow32(out.data(), src.data(), 512, colour, level);
    for (size_t i = 0; i < src.size(); ++i) {
      uint32_t want = src[i] & 0xFF000000u;
      for (int sh : {16, 8, 0}) {
        const uint32_t c = (colour >> sh) & 255, p = (src[i] >> sh) & 255;
        want |= ((c * (256 - level) + p * level) >> 8) << sh;
      }
      ASSERT_EQ(out[i], want) << "level " << level << " pixel " << i;
    }
  }
}
