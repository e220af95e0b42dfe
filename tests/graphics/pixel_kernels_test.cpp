// Every form of a pixel loop this processor runs writes the bytes of the portable form,
// and nothing outside its block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/pixel_kernels.h"

namespace {

using pixel::sKernels;

// Each buffer carries kGuard extra pixels before the block and after its last row; comparing the
// whole vector, guards included, catches a write past either end of the block.
constexpr int kGuard = 80;  // pixels before and after every block, which must stay as they were

// A block with its guards: `pitch` pixels a row, `h` rows.
template <typename T>
struct Buffer {
  // Holds the leading guard, then pitch * h pixels row after row, then the trailing guard.
  std::vector<T> v;
  int pitch = 0;
  // The address kernels are given as the block's first pixel: the first element past the leading
  // guard.
  T* Block() { return v.data() + kGuard; }
};

// The pitch is w plus 0..19 extra pixels, so rows carry padding that a kernel must leave alone.
// For example, w 10 with a draw of 13 gives pitch 23, and with h 3 the vector holds 23 * 3 + 160 =
// 229 pixels. Every element, padding and guards included, is drawn by pick, so untouched pixels
// compare equal only if both forms leave them as they were.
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
  // Held by reference: every pick advances the caller's generator, the same one the tests use for
  // their other draws.
  std::mt19937& rng;
  // Returned by Keyed about one draw in three, cut to the pixel type by the cast; e.g. 0x12345678
  // becomes 0x78 for 8 bits and 0x5678 for 16.
  uint32_t key;
  // rng() % 4 chooses the case: 0 gives alpha 0 with a random colour, 1 gives alpha 255, and 2 or
  // 3 give a whole random word with any alpha. About half the pixels therefore sit on an alpha
  // extreme.
  uint32_t Argb() {
    const uint32_t rgb = rng() & 0xFFFFFFu;
    switch (rng() % 4) {
      case 0: return rgb;
      case 1: return 0xFF000000u | rgb;
      default: return rng();
    }
  }
  // One draw in three is the key; the rest are random and may equal the key by chance after
  // truncation.
  template <typename T>
  T Keyed() {
    return rng() % 3 == 0 ? static_cast<T>(key) : static_cast<T>(rng());
  }
};

// Runs `run` on copies of the same destination with the portable table and with `k`.
template <typename T, typename S, typename Run>
void Compare(const sKernels& k, const char* what, int cases, const std::function<T()>& dstPick,
             const std::function<S()>& srcPick, Run run) {
  // Widths, heights and pitches come from this generator, seeded afresh on each call, so a case
  // number in a failure message names the same w, h and pitches on every run.
  std::mt19937 rng(12345);
  for (int c = 0; c < cases; ++c) {
    // Mostly narrow blocks (glyph cells, sprite rows), now and then a wide one.
    const int w = c % 10 == 0 ? static_cast<int>(rng() % 700) : static_cast<int>(rng() % 70);
    // Heights 0..4, so empty blocks occur as well.
    const int h = static_cast<int>(rng() % 5);
    // want, got and before start identical; any difference after the two runs comes from the
    // kernels alone.
    Buffer<T> want = MakeBuffer<T>(rng, w, h, dstPick);
    Buffer<T> got = want;
    const Buffer<T> before = want;
    // The source has its own random pitch, so source and destination strides differ in general.
    Buffer<S> src = MakeBuffer<S>(rng, w, h, srcPick);
    // The portable table produces the expected bytes; the tested table then runs on a copy of the
    // same destination with the same source.
    run(pixel::Portable(), want.Block(), want.pitch, src.Block(), src.pitch, w, h);
    run(k, got.Block(), got.pitch, src.Block(), src.pitch, w, h);
    // The whole vectors are compared, so the block, the padding between w and pitch, and both
    // guards are checked in one step.
    ASSERT_EQ(want.v, got.v) << k.name << " " << what << " w " << w << " h " << h << " case " << c;
    // The reference itself stays inside the block.
    for (int i = 0; i < kGuard; ++i) {
      ASSERT_EQ(want.v[i], before.v[i]) << what;
      ASSERT_EQ(want.v[want.v.size() - 1 - i], before.v[before.v.size() - 1 - i]) << what;
    }
  }
}

// Each table is checked against the portable table, with random pixels biased toward keys and
// alpha extremes.
TEST(PixelKernels, EveryFormMatchesThePortableOne) {
  // With fewer than two tables there is nothing to compare the portable one with, so the test
  // skips.
  const std::vector<const sKernels*> tables = pixel::Available();
  if (tables.size() < 2) GTEST_SKIP() << "only the portable forms run on this processor";
  bool fastListed = false;
  // Tables are matched by address, so Fast() must return one of the listed table objects.
  for (const sKernels* k : tables) fastListed = fastListed || k == &pixel::Fast();
  EXPECT_TRUE(fastListed) << pixel::Fast().name;
  constexpr int kCases = 400;
  for (const sKernels* k : tables) {
    // The portable table is the reference and is not compared with itself.
    if (k == &pixel::Portable()) continue;
    SCOPED_TRACE(k->name);
    // Seeded afresh for each table, so every table is given the same pixel sequence.
    std::mt19937 rng(99);
    // The keys cover zero, alternating bytes, all ones and an arbitrary word; the casts below cut
    // each one to 8 and 16 bits.
    for (uint32_t key : {0u, 0x00FF00FFu, 0xFFFFFFFFu, 0x12345678u}) {
      // The picker draws from the rng seeded above, so its pixels follow one fixed sequence for
      // each table.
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
    // Argb ignores the key, so 0 here has no effect on the pixels.
    Picker p{rng, 0};
    // One function serves destination and source; MakeBuffer fills the destination first, then the
    // source, both from the shared generator.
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
                                  // xrgbRow handles a single row, so the lambda steps both
                                  // pointers by their pitches to cover h rows of w pixels, like
                                  // the block kernels.
                                  for (int y = 0; y < h; ++y) t.xrgbRow(d + y * dp, s + y * sp, w);
                                });
  }
}

// The blend of every pair of channel values against every alpha, through each table.
TEST(PixelKernels, BlendIsExactForEveryAlpha) {
  // For each of the 256 alphas, 52 source channel values (0 to 255 in steps of 5) meet 16
  // destination values (0 to 255 in steps of 17): 212,992 pixel pairs.
  std::vector<uint32_t> src, dst;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; c += 5)
      for (uint32_t e = 0; e < 256; e += 17) {
        // Source alpha a; red c, green 255 - c and blue c ^ 0x5A, so the three channels differ
        // within a pixel.
        src.push_back((a << 24) | (c << 16) | ((255 - c) << 8) | (c ^ 0x5A));
        // The destination varies its alpha with e as well, since the expected alpha below depends
        // on it.
        dst.push_back((e << 24) | ((255 - e) << 16) | (e << 8) | (e ^ 0xA5));
      }
  for (const sKernels* k : pixel::Available()) {
    std::vector<uint32_t> out = dst;
    // With h 1 the pitches are never used to step rows, and the whole array is blended as a single
    // row.
    k->blend32(out.data(), 0, src.data(), 0, static_cast<int>(out.size()), 1);
    for (size_t i = 0; i < out.size(); ++i) {
      const uint32_t s = src[i], d = dst[i], a = s >> 24;
      uint32_t want = 0;
      // Each colour channel is (s * a + d * (255 - a)) / 255, truncated. For example, s 200, d 100
      // and a 128 give (25600 + 12700) / 255 = 150.
      for (int sh = 0; sh < 24; sh += 8)
        want |= ((((s >> sh) & 255) * a + ((d >> sh) & 255) * (255 - a)) / 255) << sh;
      // The alpha channel blends the source alpha with itself: (a * a + da * (255 - a)) / 255.
      want |= ((a * a + (d >> 24) * (255 - a)) / 255) << 24;
      ASSERT_EQ(out[i], want) << k->name << " at " << i;
    }
  }
}

}  // namespace

TEST(PixelKernels, FadeRowMatchesThePerChannelFormula) {
  std::vector<uint32_t> src, out(512);
  // Multiplying the index by a large odd constant gives 512 varied pixels, alpha bytes included.
  for (uint32_t i = 0; i < 512; ++i) src.push_back(i * 0x9E3779B1u);
  // The levels cover both ends: level 0 yields the colour and 256 yields the source pixel
  // unchanged; the others lie between.
  for (int level : {0, 1, 77, 128, 255, 256}) {
    // The colour's channels are 0x12, 0xF0 and 0xA5.
    const uint32_t colour = 0x12F0A5;
    pixel::FadeRow32(out.data(), src.data(), 512, colour, level);
    for (size_t i = 0; i < src.size(); ++i) {
      // The source's alpha byte passes through unchanged.
      uint32_t want = src[i] & 0xFF000000u;
      for (int sh : {16, 8, 0}) {
        const uint32_t c = (colour >> sh) & 255, p = (src[i] >> sh) & 255;
        // For example, colour 240, pixel 16 and level 128 give (240 * 128 + 16 * 128) >> 8 = 128.
        want |= ((c * (256 - level) + p * level) >> 8) << sh;
      }
      ASSERT_EQ(out[i], want) << "level " << level << " pixel " << i;
    }
  }
}

namespace {

// The image effects' row loops: every form writes the bytes of the portable one, over
// widths around each register's lanes, and nothing past the row.
template <typename T>
std::vector<T> Row(std::mt19937& rng, int n, const std::function<T()>& pick) {
  // The row has n pixels with kGuard pixels on each side, all drawn by pick; callers pass data() +
  // kGuard as the row start.
  std::vector<T> v(static_cast<size_t>(n) + 2 * kGuard);
  for (T& x : v) x = pick();
  (void)rng;
  return v;
}

// Each table's effect rows are checked against the portable table's, over the widths below, four
// rounds each, with whole rows and guards compared.
TEST(PixelKernels, EffectRowsOfEveryFormMatchThePortableOnes) {
  const std::vector<const sKernels*> tables = pixel::Available();
  if (tables.size() < 2) GTEST_SKIP() << "only the portable forms run on this processor";
  const sKernels& ref = pixel::Portable();
  std::mt19937 rng(2024);
  // Widths just below, at and above 8, 16, 32 and 64, plus 0 and a long row of 640 and 641.
  const int widths[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 640, 641};
  for (const sKernels* k : tables) {
    if (k == &ref) continue;
    SCOPED_TRACE(k->name);
    for (int n : widths)
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(n);
        // A new picker for each round, with key 0x00FF00FF; it shares the test's generator.
        Picker p{rng, 0x00FF00FFu};
        const std::function<uint32_t()> argb = [&] { return p.Argb(); };
        const std::function<uint32_t()> keyed32 = [&] { return p.Keyed<uint32_t>(); };
        // Two draws in three are random and one in three is 0xF81F, the key that halfRow16 is
        // given below.
        const std::function<uint16_t()> keyed16 = [&] { return static_cast<uint16_t>(rng() % 3 ? rng() : 0xF81F); };
        // Builds a source row and a destination row with guards, runs the reference and then the
        // tested table on copies of the destination, and compares the whole rows.
        auto check32 = [&](const char* what, const std::function<uint32_t()>& pick, auto run) {
          const auto src = Row<uint32_t>(rng, n, pick);
          auto want = Row<uint32_t>(rng, n, pick);
          auto got = want;
          run(ref, want.data() + kGuard, src.data() + kGuard);
          run(*k, got.data() + kGuard, src.data() + kGuard);
          ASSERT_EQ(want, got) << what;
        };
        // op and a are both drawn from 0..255.
        const uint32_t op = rng() % 256, a = rng() % 256;
        // Each channel of add stays below 256 - a; with a 200, for example, each is drawn from
        // 0..55. So v * a / 255 plus add never passes 255, the same range the add built from a
        // colour keeps in EffectRowsFollowTheirPerPixelRules.
        const uint32_t add = ((rng() % (256 - a)) << 16) | ((rng() % (256 - a)) << 8) | (rng() % (256 - a));
        check32("blendScaledRow32", argb, [&](const sKernels& t, uint32_t* d, const uint32_t* s) {
          t.blendScaledRow32(d, s, n, op);
        });
        check32("tintBlendRow32", argb, [&](const sKernels& t, uint32_t* d, const uint32_t* s) {
          t.tintBlendRow32(d, s, n, a, add);
        });
        // Two draws in three are opaque and one in three has alpha 0, the keyed input on which the
        // select is checked against the blend in EffectRowsFollowTheirPerPixelRules.
        const std::function<uint32_t()> binary = [&] { return rng() % 3 ? rng() | 0xFF000000u : rng() & 0xFFFFFFu; };
        check32("alphaOverRow32", argb, [&](const sKernels& t, uint32_t* d, const uint32_t* s) {
          t.alphaOverRow32(d, s, n, 0x00FF00FFu);
        });
        check32("tintSelectRow32", binary, [&](const sKernels& t, uint32_t* d, const uint32_t* s) {
          t.tintSelectRow32(d, s, n, a, add);
        });
        // Keying is on in odd rounds and off in even ones.
        const int keyed = round & 1;
        check32("halfRow32", keyed32, [&](const sKernels& t, uint32_t* d, const uint32_t* s) {
          t.halfRow32(d, s, n, keyed, 0x00FF00FFu, 0x00FF00FFu);
        });
        // shift is 1..8 and times is 2^shift - 1, e.g. shift 3 gives 7. Each scaled channel is at
        // most 255 * 255 = 65025, which fits in 16 bits, so red packed in the high half and blue
        // in the low half never overlap.
        const int shift = 1 + static_cast<int>(rng() % 8);
        const uint32_t times = (1u << shift) - 1, pr = rng() % 256, pg = rng() % 256, pb = rng() % 256;
        check32("tintRow32", keyed32, [&](const sKernels& t, uint32_t* d, const uint32_t* s) {
          t.tintRow32(d, s, n, (pr * times) << 16 | pb * times, pg * times, shift, keyed, 0x00FF00FFu);
        });
        // Levels 0..256, both ends included.
        const int level = static_cast<int>(rng() % 257);
        check32("fadeRow32", argb, [&](const sKernels& t, uint32_t* d, const uint32_t* s) {
          // The colour is a constant: mt19937's max() is 2^32 - 1, so the mask leaves 0x123456.
          t.fadeRow32(d, s, n, rng.max() & 0x123456, level);
        });
        {
          const auto src = Row<uint16_t>(rng, n, keyed16);
          auto want = Row<uint16_t>(rng, n, keyed16);
          auto got = want;
          // The mask alternates with bit 1 of round, the same bit that chooses 5-5-5 in the next
          // block.
          const uint16_t low = round & 2 ? 0x0421 : 0x0821;
          ref.halfRow16(want.data() + kGuard, src.data() + kGuard, n, low, keyed, 0xF81F, 0xF81F);
          k->halfRow16(got.data() + kGuard, src.data() + kGuard, n, low, keyed, 0xF81F, 0xF81F);
          ASSERT_EQ(want, got) << "halfRow16";
        }
        // 16 bits mapped channel by channel: a fade (mul level, shift 8) or a tint (mul 1,
        // shift n), both formats, keyed or not.
        {
          const bool is555 = round & 2;
          // Each format's key is 0x7C1F for 5-5-5 and 0xF81F for 5-6-5.
          const uint16_t key = is555 ? 0x7C1F : 0xF81F;
          const std::function<uint16_t()> pick = [&] { return static_cast<uint16_t>(rng() % 3 ? rng() : key); };
          const auto src = Row<uint16_t>(rng, n, pick);
          auto want = Row<uint16_t>(rng, n, pick);
          auto got = want;
          const uint16_t c[3] = {static_cast<uint16_t>(rng() % 256), static_cast<uint16_t>(rng() % 256),
                                 static_cast<uint16_t>(rng() % 256)};
          // Half the time a fade: mul is the level, the shift is 8 and add is c * (256 - level),
          // at most 255 * 256 = 65280. Otherwise a tint: mul 1, the shift from above and add c *
          // times, at most 65025. Both fit in uint16_t.
          uint16_t mul = 1, add[3];
          int by = shift;
          if (rng() % 2) {
            mul = static_cast<uint16_t>(level);
            by = 8;
            for (int i = 0; i < 3; ++i) add[i] = static_cast<uint16_t>(c[i] * (256 - level));
          } else {
            for (int i = 0; i < 3; ++i) add[i] = static_cast<uint16_t>(c[i] * times);
          }
          ref.mapRow16(want.data() + kGuard, src.data() + kGuard, n, is555, mul, add, by, keyed, key);
          k->mapRow16(got.data() + kGuard, src.data() + kGuard, n, is555, mul, add, by, keyed, key);
          ASSERT_EQ(want, got) << "mapRow16 555 " << is555 << " mul " << mul << " shift " << by;
        }
        // 8 bits: a table of 256, and the translucency table of 65,536 at every alignment
        // (its gathers read whole words), the key and the destination key frequent.
        {
          // One pixel in four is 9, the key both 8-bit rows are given.
          const std::function<uint8_t()> pick8 = [&] { return static_cast<uint8_t>(rng() % 4 ? rng() : 9); };
          const auto src = Row<uint8_t>(rng, n, pick8);
          // Three spare bytes let the table start 0..3 bytes past the allocation and still have
          // 65,536 entries readable.
          std::vector<uint8_t> lut(256), table(65536 + 3);
          for (uint8_t& v : lut) v = static_cast<uint8_t>(rng());
          for (uint8_t& v : table) v = static_cast<uint8_t>(rng());
          auto want = Row<uint8_t>(rng, n, pick8);
          auto got = want;
          // halfRow8 below runs on the rows lutRow8Keyed leaves, which are already equal when this
          // assertion passes.
          ref.lutRow8Keyed(want.data() + kGuard, src.data() + kGuard, n, lut.data(), keyed, 9);
          k->lutRow8Keyed(got.data() + kGuard, src.data() + kGuard, n, lut.data(), keyed, 9);
          ASSERT_EQ(want, got) << "lutRow8Keyed";
          const uint8_t* t = table.data() + round % 4;
          // The destination key either equals the source key 9, so that both conditions can hold
          // on one pixel, or differs from it.
          const uint8_t dkey = rng() % 2 ? 9 : 200;
          ref.halfRow8(want.data() + kGuard, src.data() + kGuard, n, t, keyed, 9, dkey);
          k->halfRow8(got.data() + kGuard, src.data() + kGuard, n, t, keyed, 9, dkey);
          ASSERT_EQ(want, got) << "halfRow8 table at +" << round % 4;
        }
        // Gathers from a picture of 37 x 23, with indices outside it (-1) now and then.
        // kTakeAll: every index inside the picture.
        const int skip = round % 4;
        auto gather = [&](auto zero) {
          using T = decltype(zero);
          std::vector<T> pic(37 * 23);
          // One picture pixel in five is special: alpha cleared when skip is kSkipClearAlpha,
          // otherwise 7, the key passed to the gathers.
          for (T& x : pic) x = static_cast<T>(rng() % 5 == 0 ? (skip == pixel::kSkipClearAlpha ? rng() & 0xFFFFFF : 7) : rng());
          std::vector<int32_t> idx(static_cast<size_t>(n));
          for (int32_t& i : idx)
            i = skip != pixel::kTakeAll && rng() % 6 == 0 ? -1 : static_cast<int32_t>(rng() % pic.size());
          const std::function<T()> pick = [&] { return static_cast<T>(rng()); };
          auto want = Row<T>(rng, n, pick);
          auto got = want;
          auto run = [&](const sKernels& t, T* d) {
            // if constexpr compiles only the branch for the width of T, so each call gets pointers
            // of its own type.
            if constexpr (sizeof(T) == 1) t.gatherRow8(d, pic.data(), idx.data(), n, skip, 7);
            else if constexpr (sizeof(T) == 2) t.gatherRow16(d, pic.data(), idx.data(), n, skip, 7);
            else t.gatherRow32(d, pic.data(), idx.data(), n, skip, 7);
          };
          run(ref, want.data() + kGuard);
          run(*k, got.data() + kGuard);
          ASSERT_EQ(want, got) << "gatherRow" << sizeof(T) * 8 << " skip " << skip;
        };
        gather(uint8_t{});
        gather(uint16_t{});
        gather(uint32_t{});
        {
          // n + 1 zeroed entries each; the whole vectors are compared, the last entry included.
          std::vector<int32_t> wi(static_cast<size_t>(n) + 1), wj(wi.size()), gi(wi.size()), gj(wi.size());
          // r is 1..500, depth 0..399 and ja 0..r. f is the whole part of the hypotenuse; r 3 and
          // depth 4, for example, give f 5 and a squared radius of 25.
          const int64_t r = 1 + rng() % 500, depth = rng() % 400, ja = static_cast<int64_t>(rng() % (r + 1));
          const double f = std::floor(std::sqrt(static_cast<double>(r * r + depth * depth)));
          const int64_t i0 = static_cast<int64_t>(rng() % 40);
          ref.lensRow(wi.data(), wj.data(), i0, n, ja, f * f, static_cast<double>(depth));
          k->lensRow(gi.data(), gj.data(), i0, n, ja, f * f, static_cast<double>(depth));
          ASSERT_EQ(wi, gi) << "lensRow";
          ASSERT_EQ(wj, gj) << "lensRow";
          // Pixel numbers from offsets, forwards and backwards (from the row's last
          // offset), with a box that cuts some off on every side.
          for (int i = 0; i < n; ++i) {
            // Offsets of -30..30 across and 0..40 down, so the box below cuts some on every side,
            // flipped or not.
            wi[static_cast<size_t>(i)] = static_cast<int32_t>(rng() % 61) - 30;
            wj[static_cast<size_t>(i)] = static_cast<int32_t>(rng() % 41);
          }
          // box[0] and box[1] bound the x offset and box[2] and box[3] the y offset, as the rule
          // in EffectRowsFollowTheirPerPixelRules applies them.
          const int32_t box[4] = {-20, 25, -15 - static_cast<int32_t>(rng() % 10), 18};
          // The origin is pixel 40 of row 31 in rows of 77, i.e. 2427.
          const uint32_t origin = 31 * 77 + 40, pitch = 77;
          const int mirror = round & 1, flip = (round >> 1) & 1;
          // When mirrored, the offsets are read backwards from the row's last one; an empty row
          // keeps 0.
          const size_t from = mirror && n > 0 ? static_cast<size_t>(n - 1) : 0;
          // Filled with -7, a value neither the index rule nor the outside mark produces, so
          // skipped entries and the guards both show.
          std::vector<int32_t> want(static_cast<size_t>(n) + 2 * kGuard, -7), got = want;
          const int outWant = ref.lensIndexRow(want.data() + kGuard, wi.data() + from, wj.data() + from, n, mirror, flip,
                                               box, origin, pitch);
          const int outGot = k->lensIndexRow(got.data() + kGuard, wi.data() + from, wj.data() + from, n, mirror, flip,
                                             box, origin, pitch);
          ASSERT_EQ(want, got) << "lensIndexRow mirror " << mirror << " flip " << flip;
          ASSERT_EQ(outWant, outGot) << "lensIndexRow";
          // The returned count must equal the number of -1 entries, one for each pixel outside the
          // box.
          ASSERT_EQ(outWant, std::count(want.begin() + kGuard, want.end() - kGuard, -1)) << "lensIndexRow";
        }
      }
  }
}

// Rows along a line through a picture (turned pictures): every form fetches, for every
// width around each register's lanes, the pixel under each point of the line, skips as
// asked and writes nothing past the row. The lines run every way, steep and flat, over a
// picture whose rows are longer than its width.
TEST(PixelKernels, StepRowsFetchThePixelUnderEveryPoint) {
  // The rows of 41 pixels are longer than the width of 37, so a fetch that ignores the pitch reads
  // the wrong pixel.
  constexpr int kW = 37, kH = 23, kPitch = 41;
  std::mt19937 rng(31);
  const int widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 640, 641};
  auto check = [&](auto zero, const sKernels& t, int n, int skip) {
    using T = decltype(zero);
    std::vector<T> pic(kPitch * kH);
    for (T& x : pic)
      x = static_cast<T>(rng() % 5 == 0 ? (skip == pixel::kSkipClearAlpha ? rng() & 0xFFFFFF : 7) : rng());
    // A line whose every point lies inside: steps no longer than the picture allows.
    const int64_t span = std::max(n - 1, 1);
    // Coordinates carry 10 fraction bits. The step is capped at one pixel and kept below width /
    // (n - 1); n 65, for example, gives 37888 / 64 - 1 = 591.
    const int32_t maxDu = static_cast<int32_t>(std::min<int64_t>(1024, (kW << 10) / span - 1));
    const int32_t maxDv = static_cast<int32_t>(std::min<int64_t>(1024, (kH << 10) / span - 1));
    const int32_t du = static_cast<int32_t>(rng() % (2 * maxDu + 1)) - maxDu;
    const int32_t dv = static_cast<int32_t>(rng() % (2 * maxDv + 1)) - maxDv;
    // lo and hi bound the start so that both the first and the last point land inside: a negative
    // step needs room above 0, a positive one room below size << 10.
    auto start = [&](int32_t d, int size) {
      const int64_t lo = std::max<int64_t>(0, -int64_t{d} * (n - 1));
      const int64_t hi = (size << 10) - 1 - std::max<int64_t>(0, int64_t{d} * (n - 1));
      return static_cast<int32_t>(lo + static_cast<int64_t>(rng() % static_cast<uint32_t>(hi - lo + 1)));
    };
    const int32_t u = start(du, kW), v = start(dv, kH);
    std::vector<T> got(static_cast<size_t>(n) + 2 * kGuard);
    for (T& x : got) x = static_cast<T>(rng());
    auto want = got;
    for (int i = 0; i < n; ++i) {
      const int32_t ui = u + du * i, vi = v + dv * i;
      // Confirms that the construction above kept every point inside the picture.
      ASSERT_TRUE(ui >= 0 && ui < (kW << 10) && vi >= 0 && vi < (kH << 10));
      const T px = pic[static_cast<size_t>((vi >> 10) * kPitch + (ui >> 10))];
      // A skipped pixel leaves the destination as drawn; under kTakeAll nothing is skipped.
      const bool skipped = skip == pixel::kSkipKey ? px == 7
                           : skip == pixel::kSkipClearAlpha ? (static_cast<uint32_t>(px) >> 24) == 0
                                                            : false;
      if (!skipped) want[kGuard + static_cast<size_t>(i)] = px;
    }
    T* d = got.data() + kGuard;
    if constexpr (sizeof(T) == 1) t.stepRow8(d, pic.data(), kPitch, u, v, du, dv, n, skip, 7);
    else if constexpr (sizeof(T) == 2) t.stepRow16(d, pic.data(), kPitch, u, v, du, dv, n, skip, 7);
    else t.stepRow32(d, pic.data(), kPitch, u, v, du, dv, n, skip, 7);
    ASSERT_EQ(want, got) << "stepRow" << sizeof(T) * 8 << " width " << n << " skip " << skip << " step " << du
                         << "," << dv;
  };
  for (const sKernels* k : pixel::Available()) {
    SCOPED_TRACE(k->name);
    for (int n : widths)
      for (int round = 0; round < 6; ++round) {
        // Each of the skip modes 0..2 is run twice for every width.
        const int skip = round % 3;
        check(uint8_t{}, *k, n, skip);
        check(uint16_t{}, *k, n, skip);
        check(uint32_t{}, *k, n, skip);
      }
  }
}

// The portable rows against the per-pixel rules they replace.
TEST(PixelKernels, EffectRowsFollowTheirPerPixelRules) {
  const sKernels& k = pixel::Portable();
  std::mt19937 rng(7);
  std::vector<uint32_t> src(4096), dst(4096), out;
  for (size_t i = 0; i < src.size(); ++i) {
    // Source alpha is i & 255, so each of the 256 alphas occurs 16 times across the 4096 pixels.
    src[i] = static_cast<uint32_t>(i & 255) << 24 | (rng() & 0xFFFFFF);
    dst[i] = rng();
  }
  for (uint32_t op : {0u, 1u, 127u, 128u, 254u, 255u}) {
    out = dst;
    k.blendScaledRow32(out.data(), src.data(), static_cast<int>(src.size()), op);
    for (size_t i = 0; i < src.size(); ++i) {
      // op scales the source alpha; alpha 200 and op 128, for example, give 25600 / 255 = 100. The
      // scaled pixel is then blended as BlendPixel does.
      const uint32_t a = (src[i] >> 24) * op / 255;
      ASSERT_EQ(out[i], pixel::BlendPixel((a << 24) | (src[i] & 0xFFFFFF), dst[i])) << op << " " << i;
    }
  }
  out = dst;
  k.alphaOverRow32(out.data(), src.data(), static_cast<int>(src.size()), 0x00123456u);
  // A pixel with nonzero alpha is copied; a pixel with alpha 0 gives way to the colour passed in.
  for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(out[i], (src[i] >> 24) ? src[i] : 0x00123456u) << i;
  for (uint32_t a : {0u, 16u, 48u, 80u, 128u}) {
    const uint32_t col[3] = {0xF0, 0x12, 0x7F};
    uint32_t add = 0;
    // add holds col * (255 - a) / 255 in each channel; with a 128, red 0xF0 gives 240 * 127 / 255
    // = 119.
    for (int c = 0; c < 3; ++c) add |= (col[c] * (255 - a) / 255) << (16 - 8 * c);
    out = dst;
    k.tintBlendRow32(out.data(), src.data(), static_cast<int>(src.size()), a, add);
    for (size_t i = 0; i < src.size(); ++i) {
      uint32_t t = src[i] & 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = (src[i] >> (16 - 8 * c)) & 255;
        // Each channel is v * a / 255 + add, each term truncated on its own; the alpha is kept,
        // and the result is blended over the destination.
        t |= (v * a / 255 + col[c] * (255 - a) / 255) << (16 - 8 * c);
      }
      ASSERT_EQ(out[i], pixel::BlendPixel(t, dst[i])) << a << " " << i;
    }
    // Over a keyed picture (alpha 0 or 255 only) the select writes what the blend does.
    std::vector<uint32_t> keyed(src), blended = dst;
    // Every third pixel gets alpha 0, the rest alpha 255.
    for (size_t i = 0; i < keyed.size(); ++i) keyed[i] = (i % 3 == 0) ? keyed[i] & 0xFFFFFFu : keyed[i] | 0xFF000000u;
    out = dst;
    k.tintSelectRow32(out.data(), keyed.data(), static_cast<int>(keyed.size()), a, add);
    k.tintBlendRow32(blended.data(), keyed.data(), static_cast<int>(keyed.size()), a, add);
    ASSERT_EQ(out, blended) << a;
  }
  for (int n = 1; n <= 8; ++n) {
    const uint32_t col[3] = {0xF0, 0x12, 0x7F}, times = (1u << n) - 1;
    out = dst;
    // Red and blue are packed in one word and green goes in the next argument, each scaled by
    // times = 2^n - 1.
    k.tintRow32(out.data(), src.data(), static_cast<int>(src.size()), (col[0] * times) << 16 | col[2] * times,
                col[1] * times, n, 0, 0);
    for (size_t i = 0; i < src.size(); ++i) {
      uint32_t want = 0;
      for (int c = 0; c < 3; ++c) {
        uint32_t v = (src[i] >> (16 - 8 * c)) & 255;
        // The channel is halved toward the colour n times, with truncation at each step; v 0,
        // colour 240 and n 2 give 120, then 180.
        for (int s = 0; s < n; ++s) v = (v + col[c]) / 2;
        want |= v << (16 - 8 * c);
      }
      ASSERT_EQ(out[i], want) << n << " " << i;
    }
  }
  // 16 bits: every pixel value, 5-6-5 and 5-5-5, a fade and a tint.
  std::vector<uint16_t> all(65536), got(65536);
  for (uint32_t v = 0; v < 65536; ++v) all[v] = static_cast<uint16_t>(v);
  for (bool is555 : {false, true}) {
    // 5-6-5 puts red at bit 11 and gives green 6 bits; 5-5-5 puts red at bit 10.
    const int bits[3] = {5, is555 ? 5 : 6, 5}, shifts[3] = {is555 ? 10 : 11, 5, 0};
    // Widening repeats the top bits in the low ones, so a full channel maps to 255: 31 gives 248 |
    // 7, and 63 gives 252 | 3.
    auto widen = [](int v, int b) { return b == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); };
    const int col[3] = {200, 31, 99};
    for (int level : {0, 100, 256}) {
      const uint16_t add[3] = {static_cast<uint16_t>(col[0] * (256 - level)),
                               static_cast<uint16_t>(col[1] * (256 - level)),
                               static_cast<uint16_t>(col[2] * (256 - level))};
      // Keying is off, so every pixel is mapped.
      k.mapRow16(got.data(), all.data(), 65536, is555, static_cast<uint16_t>(level), add, 8, 0, 0);
      for (uint32_t v = 0; v < 65536; ++v) {
        uint32_t want = 0;
        for (int c = 0; c < 3; ++c) {
          const int x = widen(static_cast<int>(v >> shifts[c]) & ((1 << bits[c]) - 1), bits[c]);
          // The fade is done in 8 bits and then cut to the channel's width. Level 256 with x 255
          // gives 255 >> 3 = 31; level 0 with red 200 gives 200 >> 3 = 25.
          want |= static_cast<uint32_t>(((col[c] * (256 - level) + x * level) >> 8) >> (8 - bits[c])) << shifts[c];
        }
        ASSERT_EQ(got[v], want) << is555 << " level " << level << " pixel " << v;
      }
    }
  }
  // 8 bits: the key skips a source pixel, the destination key takes it as it is, any
  // other pair goes through the table; the key wins where both hold.
  {
    std::vector<uint8_t> table(65536), lut(256);
    // Any fixed contents serve; a pair reads entry source + destination * 256.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 31 >> 3);
    // The lut reverses values: 7 gives 248, 5 gives 250, 255 gives 0.
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(255 - i);
    struct sCase {
      uint8_t s, d;
      int keyed;
      uint8_t half, lut;
    };
    const uint8_t key = 7, dkey = 200;
    // Each case lists source, destination, keyed, and the results expected from halfRow8 and from
    // lutRow8Keyed.
    const sCase cases[] = {
        {7, 3, 1, 3, 3},        // keyed: the key leaves the destination
        {7, 3, 0, table[7 + 3 * 256], 248},
        {7, 200, 1, 200, 200},  // the key wins over the destination key
        {7, 200, 0, 7, 248},
        {5, 200, 1, 5, 250},    // over the destination key: the source as it is
        {5, 6, 1, table[5 + 6 * 256], 250},
        {255, 255, 1, table[65535], 0},
    };
    for (const sCase& c : cases) {
      uint8_t d = c.d;
      // One-pixel rows; the same case runs through both kernels, each from the original
      // destination.
      k.halfRow8(&d, &c.s, 1, table.data(), c.keyed, key, dkey);
      EXPECT_EQ(d, c.half) << int{c.s} << " over " << int{c.d} << " keyed " << c.keyed;
      d = c.d;
      k.lutRow8Keyed(&d, &c.s, 1, lut.data(), c.keyed, key);
      EXPECT_EQ(d, c.lut) << int{c.s} << " over " << int{c.d} << " keyed " << c.keyed;
    }
  }
  // Lens pixel numbers against their rule in 64 bits, offsets near the int32 ends among them.
  {
    // Offsets near the int32 ends all fall outside the box, so the bound checks are exercised at
    // extreme values.
    const std::vector<int32_t> oiv = {0, 5, -7, 2147483647, -2147483647, 30, 31, 12, 1000000000, 3};
    const std::vector<int32_t> ojv = {0, 9, 4, 1, 2, 1000000000, 2147483647, 10, 3, 11};
    const int n = static_cast<int>(oiv.size());
    const int32_t box[4] = {-5, 30, -9, 10};
    // The origin is pixel 5 of row 9 in rows of 100. The offset (5, 9) therefore lies inside and
    // gives (9 + 9) * 100 + 5 + 5 = 1810.
    const uint32_t origin = 9u * 100u + 5u, pitch = 100;
    for (int mirror : {0, 1})
      for (int flip : {0, 1}) {
        std::vector<int32_t> idx(oiv.size());
        const size_t from = mirror ? oiv.size() - 1 : 0;
        const int outside = k.lensIndexRow(idx.data(), oiv.data() + from, ojv.data() + from, n, mirror, flip, box,
                                           origin, pitch);
        int count = 0;
        for (int t = 0; t < n; ++t) {
          // When mirrored, output t takes the offset at from - t and negates x; flip negates y.
          // Both are done in 64 bits.
          const size_t at = mirror ? from - static_cast<size_t>(t) : static_cast<size_t>(t);
          const int64_t ox = mirror ? -int64_t{oiv[at]} : oiv[at], oy = flip ? -int64_t{ojv[at]} : ojv[at];
          const bool in = ox >= box[0] && ox <= box[1] && oy >= box[2] && oy <= box[3];
          count += !in;
          ASSERT_EQ(idx[static_cast<size_t>(t)], in ? static_cast<int32_t>((9 + oy) * 100 + 5 + ox) : -1)
              << mirror << flip << " " << t;
        }
        ASSERT_EQ(outside, count);
      }
  }
  // The lens row against its rule in plain doubles, on small rows and on rows about
  // 2^26 from the centre, where the squares leave what 32-bit columns can count.
  std::vector<int32_t> oi(300), oj(300);
  // Squares of coordinates near 2^26 are near 2^52, far past what 32-bit arithmetic holds.
  const int64_t far = int64_t{1} << 26;
  const struct {
    int64_t i0, ja;
    double f2, depth;
  } rows[] = {{5, 0, 250.0 * 250.0, 77},        {5, 3, 250.0 * 250.0, 77},        {5, 150, 250.0 * 250.0, 77},
              {far - 300, 7, 4.6e15, 123456},  {far - 400, far - 1, 9.2e15, 99}, {far + 10, 40, 4.6e15, 1e6}};
  for (const auto& row : rows) {
    const int64_t ja = row.ja, i0 = row.i0;
    const double f2 = row.f2, depth = row.depth;
    k.lensRow(oi.data(), oj.data(), i0, 300, ja, f2, depth);
    for (int64_t ia = i0; ia < i0 + 300; ++ia) {
      // Outside the radius z is 0 and the offsets must equal the coordinates themselves.
      const double z = std::sqrt(std::max(0.0, f2 - static_cast<double>(ia * ia + ja * ja)));
      const size_t at = static_cast<size_t>(ia - i0);
      if (z == 0.0) {
        ASSERT_EQ(oi[at], ia);
        ASSERT_EQ(oj[at], ja);
      } else {
        // Inside, each coordinate is scaled by depth / z and rounded by adding 0.5 and truncating.
        // The cap at 1e9 keeps large ratios near the rim within int32.
        ASSERT_EQ(oi[at], static_cast<int32_t>(std::min(static_cast<double>(ia) * (depth / z) + 0.5, 1e9))) << ia;
        ASSERT_EQ(oj[at], static_cast<int32_t>(std::min(static_cast<double>(ja) * (depth / z) + 0.5, 1e9))) << ia;
      }
    }
  }
}

}  // namespace
