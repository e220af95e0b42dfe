/*
 * Tests the BMP decoder against the bmpsuite folders and against files it writes itself. Each good
 * file is decoded and compared pixel by pixel with the PNG that kReference names for it. Bad files
 * must be refused with a reason, except the five listed that the Windows loader draws; these must
 * decode to a full picture instead. Files from the questionable folder may be refused but must
 * never yield a picture whose pixel count differs from width times height. Files built with
 * EncodeBmp8 and EncodeBmp24 test the image-size field, every truncation and round trips, and a
 * last test checks that the PNG writer and reader agree.
 */
#include "graphics/bmp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "graphics/png.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::TestData;

namespace {

// Reference pictures of the suite, as its own list names them.
const std::map<std::string, std::string> kReference = {
    {"pal1.bmp", "pal1.png"},          {"pal1wb.bmp", "pal1.png"},          {"pal1bg.bmp", "pal1bg.png"},
    {"pal4.bmp", "pal4.png"},          {"pal4gs.bmp", "pal4gs.png"},        {"pal4rle.bmp", "pal4.png"},
    {"pal8.bmp", "pal8.png"},          {"pal8-0.bmp", "pal8.png"},          {"pal8gs.bmp", "pal8gs.png"},
    {"pal8rle.bmp", "pal8.png"},       {"pal8w126.bmp", "pal8w126.png"},    {"pal8w125.bmp", "pal8w125.png"},
    {"pal8w124.bmp", "pal8w124.png"},  {"pal8topdown.bmp", "pal8.png"},     {"pal8nonsquare.bmp", "pal8nonsquare-e.png"},
    {"pal8os2.bmp", "pal8.png"},       {"pal8v4.bmp", "pal8.png"},          {"pal8v5.bmp", "pal8.png"},
    {"rgb16.bmp", "rgb16.png"},        {"rgb16bfdef.bmp", "rgb16.png"},     {"rgb16-565.bmp", "rgb16-565.png"},
    {"rgb16-565pal.bmp", "rgb16-565.png"}, {"rgb24.bmp", "rgb24.png"},      {"rgb24pal.bmp", "rgb24.png"},
    {"rgb32.bmp", "rgb24.png"},        {"rgb32bfdef.bmp", "rgb24.png"},     {"rgb32bf.bmp", "rgb24.png"},
};

// This lists the .bmp files in bmpsuite/<sub> and sorts them, so failures come out in a stable
// order.
std::vector<fs::path> FilesIn(const std::string& sub) {
  std::vector<fs::path> v;
  const fs::path dir = TestData("bmpsuite/" + sub);
  // With the error_code overload, a missing folder gives an empty list instead of throwing; each
  // caller turns that into a "no test data" failure.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".bmp") v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

// Every good file must have an entry in kReference, so a file added to the folder without a
// mapping fails instead of being skipped.
TEST(BmpSuite, EveryGoodFileDecodesToItsReferencePicture) {
  const auto files = FilesIn("g");
  ASSERT_FALSE(files.empty()) << "no test data";
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    auto it = kReference.find(f.filename().string());
    ASSERT_NE(it, kReference.end()) << "no reference known";
    cBmpImage img;
    std::string why;
    ASSERT_TRUE(LoadBmpFile(f, img, &why)) << why;
    int w = 0, h = 0;
    std::vector<uint32_t> ref;
    ASSERT_TRUE(ReadPngFile(TestData("bmpsuite/ref/" + it->second), w, h, ref, &why)) << why;
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    // bad counts every mismatch, but the post-increment lets only the first three print a message.
    // This keeps a wholly wrong picture from flooding the log.
    int bad = 0;
    // Only the low 24 bits are compared, so alpha is left out of the check.
    for (size_t i = 0; i < ref.size(); ++i)
      if ((img.pixels[i] & 0xFFFFFF) != (ref[i] & 0xFFFFFF) && bad++ < 3)
        ADD_FAILURE() << "pixel " << i % w << "," << i / w << std::hex << " got " << img.pixels[i] << " want " << ref[i];
    EXPECT_EQ(bad, 0);
    // For a paletted picture, each pixel's colour must equal the palette entry its index names, so
    // indices and pixels cannot drift apart.
    if (img.Paletted()) {
      for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_EQ(img.pixels[i] & 0xFFFFFF, img.palette[img.indices[i]]) << "indexes disagree with colours";
    }
  }
}

// Files of the suite's bad set that the Windows picture loader still draws, and so are
// drawn here: densities that disagree, a header claiming more bytes than the file has
// (in its file size or its image size), and a pixel naming a colour past the table
// (drawn black).
const char* const kDrawnByWindows[] = {"baddens1.bmp", "baddens2.bmp", "badfilesize.bmp", "badbitssize.bmp",
                                       "pal8badindex.bmp"};

// The match is on the exact file name only.
bool DrawnByWindows(const fs::path& f) {
  for (const char* n : kDrawnByWindows)
    if (f.filename() == n) return true;
  return false;
}

TEST(BmpSuite, EveryBadFileIsRefused) {
  const auto files = FilesIn("b");
  ASSERT_FALSE(files.empty()) << "no test data";
  for (const fs::path& f : files) {
    // The files listed above are skipped here and checked for success in the next test.
    if (DrawnByWindows(f)) continue;
    cBmpImage img;
    std::string why;
    EXPECT_FALSE(LoadBmpFile(f, img, &why)) << f.filename();
    // A refusal must also fill in why.
    EXPECT_FALSE(why.empty()) << f.filename();
  }
}

TEST(BmpSuite, FilesTheWindowsLoaderDrawsAreDrawn) {
  for (const char* n : kDrawnByWindows) {
    cBmpImage img;
    std::string why;
    ASSERT_TRUE(LoadBmpFile(TestData(std::string("bmpsuite/b/") + n), img, &why)) << n << ": " << why;
    // Each drawn file must still have one pixel per cell of width times height.
    EXPECT_EQ(img.pixels.size(), static_cast<size_t>(img.width) * img.height) << n;
  }
  // The out-of-table index keeps its number and is drawn black.
  cBmpImage img;
  ASSERT_TRUE(LoadBmpFile(TestData("bmpsuite/b/pal8badindex.bmp"), img));
  bool sawBlack = false;
  // An index at or past the palette size is the out-of-table case. There must be at least one, or
  // the black check below proves nothing.
  for (size_t i = 0; i < img.indices.size(); ++i)
    if (img.indices[i] >= img.palette.size()) {
      EXPECT_EQ(img.pixels[i] & 0xFFFFFF, 0u);
      sawBlack = true;
    }
  EXPECT_TRUE(sawBlack);
}

// Equal width, height and pixels show that the oversized image-size field has no effect on what is
// drawn.
TEST(BmpSuite, AnImageSizeBeyondTheFileIsDrawnWhenItsRowsAreThere) {
  // The suite's file claiming gigabytes of pixels holds the rows of its 1-bit picture:
  // it is drawn as the good one.
  cBmpImage bad, good;
  std::string why;
  ASSERT_TRUE(LoadBmpFile(TestData("bmpsuite/b/badbitssize.bmp"), bad, &why)) << why;
  ASSERT_TRUE(LoadBmpFile(TestData("bmpsuite/g/pal1.bmp"), good, &why)) << why;
  EXPECT_EQ(bad.width, good.width);
  EXPECT_EQ(bad.height, good.height);
  EXPECT_EQ(bad.pixels, good.pixels);
}

TEST(Bmp, ImageSizeFieldIsNeitherTrustedNorNeeded) {
  // Whatever the image-size field says, a picture is drawn when the rows its width,
  // height and depth need are in the file (the whole stream, for a compressed one) and
  // refused when they are not.
  auto withSizeImage = [](std::vector<uint8_t> f, uint32_t v) {
    // This writes v little-endian into bytes 34 to 37. In the standard layout of a 14-byte file
    // header followed by the info header, that is the image-size field.
    for (int k = 0; k < 4; ++k) f[34 + k] = static_cast<uint8_t>(v >> (8 * k));
    return f;
  };
  // This drops n bytes from the end of the file, leaving the header intact for the cuts used
  // below.
  auto cut = [](std::vector<uint8_t> f, size_t n) {
    f.resize(f.size() - n);
    return f;
  };
  // The picture is 7 by 5 at 8 bits, with every palette entry the same colour and every index 3.
  // Each 7-byte row is padded to 8, so cutting 8 bytes removes exactly one row.
  const std::vector<uint8_t> plain = EncodeBmp8(7, 5, std::vector<uint32_t>(256, 0x123456), std::vector<uint8_t>(35, 3));
  std::vector<uint8_t> rle;
  {
    std::ifstream in(TestData("bmpsuite/g/pal8rle.bmp"), std::ios::binary);
    rle.assign(std::istreambuf_iterator<char>(in), {});
  }
  // 54 bytes is the 14-byte file header plus the 40-byte info header. The file must reach past
  // both before its size field can be rewritten.
  ASSERT_GT(rle.size(), 54u);
  cBmpImage plainRef, rleRef;
  // The references are decoded from the unaltered files, so each case is compared with what the
  // same decoder draws when the field is untouched.
  ASSERT_TRUE(DecodeBmp(plain, plainRef));
  ASSERT_TRUE(DecodeBmp(rle, rleRef));
  struct sCase {
    const char* what;
    std::vector<uint8_t> file;
    const cBmpImage* drawnAs;  // null: refused
  };
  const sCase cases[] = {
      {"field far beyond the file", withSizeImage(plain, 0x7FFFFFFFu), &plainRef},
      {"field of every bit", withSizeImage(plain, 0xFFFFFFFFu), &plainRef},
      {"field one byte beyond", withSizeImage(plain, static_cast<uint32_t>(plain.size())), &plainRef},
      {"field beyond, last row cut", cut(withSizeImage(plain, 0x7FFFFFFFu), 8), nullptr},
      {"field beyond, one byte cut", cut(withSizeImage(plain, 0x7FFFFFFFu), 1), nullptr},
      {"stream with the field beyond", withSizeImage(rle, 0x7FFFFFFFu), &rleRef},
      {"stream with the field beyond, end cut", cut(withSizeImage(rle, 0x7FFFFFFFu), 2), nullptr},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    cBmpImage img;
    std::string why;
    const bool ok = DecodeBmp(c.file, img, &why);
    // Whether decoding succeeds must match whether the case names a reference; why is streamed so
    // a wrong refusal shows its reason.
    ASSERT_EQ(ok, c.drawnAs != nullptr) << why;
    if (ok) {
      EXPECT_EQ(img.width, c.drawnAs->width);
      EXPECT_EQ(img.height, c.drawnAs->height);
      EXPECT_EQ(img.pixels, c.drawnAs->pixels);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// Questionable files may be refused or drawn. A drawn one must still hold exactly width times
// height pixels.
TEST(BmpSuite, QuestionableFilesNeverCrash) {
  const auto files = FilesIn("q");
  ASSERT_FALSE(files.empty()) << "no test data";
  for (const fs::path& f : files) {
    cBmpImage img;
    if (LoadBmpFile(f, img)) {
      EXPECT_EQ(img.pixels.size(), static_cast<size_t>(img.width) * img.height) << f.filename();
    }
  }
}

TEST(Bmp, OwnWritersRoundTrip) {
  std::vector<uint32_t> pal(256);
  // i goes into bits 8 to 15 and i & 7 into bits 20 to 22, so all 256 entries differ. For example,
  // i = 9 gives 0x100900.
  for (int i = 0; i < 256; ++i) pal[i] = uint32_t(i) << 8 | 0x100000u * (i & 7);
  std::vector<uint8_t> idx(5 * 3);
  // The products run from 0 to 154, so they stay below 256 and every index is distinct.
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(i * 11);
  cBmpImage img;
  ASSERT_TRUE(DecodeBmp(EncodeBmp8(5, 3, pal, idx), img));
  EXPECT_EQ(img.indices, idx);
  EXPECT_EQ(img.palette, pal);
  std::vector<uint32_t> rgb = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x000001};
  ASSERT_TRUE(DecodeBmp(EncodeBmp24(3, 2, rgb), img));
  // The 24-bit picture carries no alpha, so each decoded pixel must come back opaque, with 0xFF in
  // the top byte.
  for (size_t i = 0; i < rgb.size(); ++i) EXPECT_EQ(img.pixels[i], 0xFF000000u | rgb[i]);
}

// Every prefix shorter than the whole file, from zero bytes up, must be refused.
TEST(Bmp, EveryTruncationOfAGoodFileIsRefusedOrBounded) {
  std::vector<uint8_t> file = EncodeBmp8(7, 5, std::vector<uint32_t>(256, 0x123456), std::vector<uint8_t>(35, 3));
  for (size_t n = 0; n < file.size(); ++n) {
    cBmpImage img;
    EXPECT_FALSE(DecodeBmp(std::span<const uint8_t>(file.data(), n), img)) << n;
  }
}

// 17 by 9 is an odd size, so widths that are not a multiple of 4 or 8 are covered.
TEST(Png, WriterAndReaderAgree) {
  std::vector<uint32_t> px(17 * 9);
  // Stepping by 0x010203 varies all three channels from pixel to pixel. The mask keeps the values
  // at 24 bits, so the reader is expected to add opaque alpha.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 0x010203u) & 0xFFFFFF;
  int w, h;
  std::vector<uint32_t> back;
  ASSERT_TRUE(DecodePng(EncodePng(17, 9, px.data()), w, h, back));
  ASSERT_EQ(w, 17);
  ASSERT_EQ(h, 9);
  for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(back[i], 0xFF000000u | px[i]);
}

}  // namespace
