/*
 * Checks the PNG reader and writer against files written by libpng itself, from raw rows of every
 * colour type, depth and interlace. DecodePng must turn each one into one ARGB word per pixel,
 * with alpha in the top byte. EncodePng's output serves as the good file that the refusal tests
 * then damage: they patch the header's sides and checksum, flip a checksum bit, or cut the file
 * short. The damaged cases must also leave a reason and set both sides to 0.
 */
#include "graphics/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>

#include "graphics/bmp.h"

namespace {

// A PNG of the given form written by libpng itself, rows of raw samples as the format keeps them.
struct sPngForm {
  const char* name;
  int width, height, depth, colourType, interlace;
  // Its size divided by the height gives the row stride that WriteForm uses, so every row must
  // have the same length.
  std::vector<uint8_t> rows;  // height rows, each packed as the format packs them
  std::vector<png_color> palette;
  std::vector<uint8_t> alpha;  // tRNS of a palette
  // Expected pixels in row order as 0xAARRGGBB; for example grey 0x40 with alpha 0x80 reads back
  // as 0x80404040.
  std::vector<uint32_t> want;
};

void Collect(png_structp png, png_bytep data, size_t n) {
  // The io pointer is the output vector handed over by png_set_write_fn in WriteGuarded, and each
  // block libpng writes is appended to it.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// The jump point sits in a function of its own, changing no local after it.
bool WriteGuarded(png_structp png, png_infop info, const sPngForm& f, png_bytepp rows, std::vector<uint8_t>& out) {
  // libpng reports a write error by jumping back here, which becomes a false return; WriteForm
  // still destroys the structures afterwards.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, Collect, nullptr);
  png_set_benign_errors(png, 1);  // so that a damaged file can be made
  png_set_IHDR(png, info, f.width, f.height, f.depth, f.colourType, f.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  if (!f.alpha.empty()) png_set_tRNS(png, info, f.alpha.data(), static_cast<int>(f.alpha.size()), nullptr);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool WriteForm(const sPngForm& f, std::vector<uint8_t>& out) {
  std::vector<png_bytep> rows(static_cast<size_t>(f.height));
  // Rows are cut evenly from the flat buffer: the interlaced 3 x 3 RGB form has 27 bytes, so the
  // stride is 9.
  const size_t stride = f.rows.size() / static_cast<size_t>(f.height);
  for (int y = 0; y < f.height; ++y) rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(f.rows.data()) + y * stride;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = WriteGuarded(png, info, f, rows.data(), out);
  // Runs on both outcomes, freeing the write and info structures.
  png_destroy_write_struct(&png, &info);
  return ok;
}

uint32_t Crc(const uint8_t* p, size_t n) {
  // Bitwise CRC-32 as PNG chunks use it, with the reflected polynomial 0xEDB88320 and all bits
  // inverted at the start and end. 0u - (c & 1) is all ones exactly when the low bit is set, so
  // the polynomial is applied only then.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void Put32(uint8_t* p, uint32_t v) {
  // Big-endian, the byte order PNG uses for its integers.
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A good file with its header's sides replaced (and the header's checksum made right again).
std::vector<uint8_t> WithSides(uint32_t w, uint32_t h) {
  const std::vector<uint32_t> px(4, 0x123456);
  std::vector<uint8_t> file = EncodePng(2, 2, px.data());
  // A PNG opens with the 8-byte signature, then IHDR's length at 8..11 and its type at 12..15; the
  // width sits at 16 and the height at 20.
  Put32(&file[16], w);
  Put32(&file[20], h);
  // IHDR's checksum at 29 covers its 4 type bytes and 13 data bytes, which is 17 bytes from offset
  // 12. Recomputing it means the patched sides are refused for their values, not for a bad
  // checksum.
  Put32(&file[29], Crc(&file[12], 17));
  return file;
}

}  // namespace

// Every colour type and depth reads as the game's readers expect: 16-bit samples keep
// their high byte, small grey depths stretch to 0..255, only a palette's transparency
// becomes alpha, and interlaced files read like plain ones.
TEST(Png, EveryColourTypeAndDepthReads) {
  // Worked cases: grey 2 packs samples 1 and 3 into 0b01110000, and they stretch by 85 to 0x55 and
  // 0xFF. grey 4 gives 3 and 15, which stretch by 17. rgb 16 keeps 0x12, 0x34 and 0x56 from
  // 0x12FF, 0x3400 and 0x5677. The palette row 0x01 0x20 holds indices 0, 1 and 2, and only index
  // 0 takes the tRNS alpha 0x11.
  const std::vector<sPngForm> forms = {
      {"grey 1", 3, 1, 1, PNG_COLOR_TYPE_GRAY, 0, {0b10100000}, {}, {}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"grey 2", 2, 1, 2, PNG_COLOR_TYPE_GRAY, 0, {0b01110000}, {}, {}, {0xFF555555, 0xFFFFFFFF}},
      {"grey 4", 2, 1, 4, PNG_COLOR_TYPE_GRAY, 0, {0x3F}, {}, {}, {0xFF333333, 0xFFFFFFFF}},
      {"grey 16", 1, 1, 16, PNG_COLOR_TYPE_GRAY, 0, {0xAB, 0xCD}, {}, {}, {0xFFABABAB}},
      {"grey alpha", 1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 0, {0x40, 0x80}, {}, {}, {0x80404040}},
      {"rgb 16", 1, 1, 16, PNG_COLOR_TYPE_RGB, 0, {0x12, 0xFF, 0x34, 0x00, 0x56, 0x77}, {}, {}, {0xFF123456}},
      {"rgba", 1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, 0, {1, 2, 3, 4}, {}, {}, {0x04010203}},
      {"palette 4 with alpha",
       3,
       1,
       4,
       PNG_COLOR_TYPE_PALETTE,
       0,
       {0x01, 0x20},
       {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
       {0x11},
       {0x110A141E, 0xFF28323C, 0xFF46505A}},
      {"interlaced rgb", 3, 3, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},
       {}, {},
       {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112, 0xFF131415, 0xFF161718, 0xFF191A1B}},
  };
  for (const sPngForm& f : forms) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteForm(f, file));
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    std::string why;
    ASSERT_TRUE(DecodePng(file, w, h, px, &why)) << why;
    EXPECT_EQ(w, f.width);
    EXPECT_EQ(h, f.height);
    EXPECT_EQ(px, f.want);
  }
}

TEST(Png, DamagedFilesAreRefusedWithAReason) {
  // A two-entry palette with one pixel of index 5; benign errors let libpng write it.
  sPngForm outside{"", 2, 1, 8, PNG_COLOR_TYPE_PALETTE, 0, {0, 5}, {{1, 2, 3}, {4, 5, 6}}, {}, {}};
  std::vector<uint8_t> badIndex;
  ASSERT_TRUE(WriteForm(outside, badIndex));
  const std::vector<uint32_t> px(4, 0x123456);
  std::vector<uint8_t> badCrc = EncodePng(2, 2, px.data());
  // Flips one bit inside IHDR's checksum, bytes 29..32.
  badCrc[30] ^= 1;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"zero width", WithSides(0, 2)},
      {"zero height", WithSides(2, 0)},
      {"wider than the bitmap limit", WithSides(kBmpMaxSide + 1, 1)},
      {"more pixels than the bitmap limit", WithSides(kBmpMaxSide, kBmpMaxSide)},
      {"sides past the format's range", WithSides(0x80000000u, 0x80000000u)},
      {"damaged header checksum", badCrc},
      {"index outside the palette", badIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sides and output start non-empty so that the test sees a refusal reset them.
    int w = 7, h = 7;
    std::vector<uint32_t> out(3, 1);
    std::string why;
    EXPECT_FALSE(DecodePng(c.bytes, w, h, out, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
}

TEST(Png, EveryTruncationOfAGoodFileIsRefused) {
  std::vector<uint32_t> px(23 * 5);
  // A different colour for each pixel index, masked to 24 bits.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 0x0A0B0Cu) & 0xFFFFFF;
  const std::vector<uint8_t> file = EncodePng(23, 5, px.data());
  // Every prefix, from 0 bytes up to one byte short of the whole file, must be refused; the
  // streamed n names the failing length.
  for (size_t n = 0; n < file.size(); ++n) {
    int w, h;
    std::vector<uint32_t> out;
    // The reason pointer is left out, so DecodePng must work without one.
    EXPECT_FALSE(DecodePng(std::span<const uint8_t>(file.data(), n), w, h, out)) << n;
  }
}

TEST(Png, NothingIsWrittenForAnEmptyPicture) {
  const uint32_t px = 0;
  // A zero side on either axis yields no bytes at all, while 1 x 1 yields a file.
  EXPECT_TRUE(EncodePng(0, 1, &px).empty());
  EXPECT_TRUE(EncodePng(1, 0, &px).empty());
  EXPECT_FALSE(EncodePng(1, 1, &px).empty());
}
