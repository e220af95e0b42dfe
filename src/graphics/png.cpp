#include "graphics/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/file_util.h"
#include "graphics/bmp.h"

// libpng reports errors by longjmp. Everything that must survive a jump lives in a job
// object owned by the caller, the setjmp sits in a function of its own that changes no
// local after it, and the work it calls holds no local with a destructor: a jump then
// skips nothing that needed cleaning up.

namespace {

bool Fail(std::string* why, const char* t) {
  if (why) *why = t;
  return false;
}

struct cPngJob {
  char message[160] = "";
  // Reading
  std::span<const uint8_t> in;
  size_t pos = 0;
  int width = 0, height = 0;
  std::vector<uint32_t>* argb = nullptr;
  std::vector<png_bytep> rows;
  // Writing
  const uint32_t* xrgb = nullptr;
  std::vector<uint8_t> line;
  std::vector<uint8_t> out;
};

cPngJob& JobOf(png_structp png) { return *static_cast<cPngJob*>(png_get_error_ptr(png)); }

[[noreturn]] void OnError(png_structp png, png_const_charp text) {
  cPngJob& job = JobOf(png);
  std::snprintf(job.message, sizeof job.message, "%s", text ? text : "damaged PNG");
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep dst, size_t n) {
  cPngJob& job = *static_cast<cPngJob*>(png_get_io_ptr(png));
  if (n > job.in.size() - job.pos) png_error(png, "file cut short");
  std::memcpy(dst, job.in.data() + job.pos, n);
  job.pos += n;
}

void WriteBytes(png_structp png, png_bytep src, size_t n) {
  cPngJob& job = *static_cast<cPngJob*>(png_get_io_ptr(png));
  job.out.insert(job.out.end(), src, src + n);
}
void FlushNothing(png_structp) {}

// Every colour type and depth comes out as 8-bit B, G, R, A bytes, which are 0xAARRGGBB
// words on a little-endian machine. 16-bit samples keep their high byte; only a
// palette's transparency becomes alpha (that of grey and RGB pictures is ignored); no
// gamma is applied. Palette pictures are read as one index byte a pixel at the start of
// each row and looked up here, so that an index past the palette is refused.
void ReadInto(png_structp png, png_infop info, cPngJob& job) {
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ctype = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &ctype, &interlace, nullptr, nullptr);
  if (w == 0 || h == 0 || w > png_uint_32(kBmpMaxSide) || h > png_uint_32(kBmpMaxSide) ||
      int64_t{w} * h > kBmpMaxPixels)
    png_error(png, "bad picture size");
  const bool paletted = ctype == PNG_COLOR_TYPE_PALETTE;
  if (paletted) {
    png_set_packing(png);
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (ctype == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (ctype == PNG_COLOR_TYPE_GRAY || ctype == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(ctype & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 channels = paletted ? 1 : 4;
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != channels ||
      png_get_rowbytes(png, info) != w * channels)
    png_error(png, "unexpected pixel layout");

  job.width = static_cast<int>(w);
  job.height = static_cast<int>(h);
  job.argb->assign(static_cast<size_t>(w) * h, 0);
  job.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y)
    job.rows[y] = reinterpret_cast<png_bytep>(job.argb->data() + static_cast<size_t>(y) * w);
  png_read_image(png, job.rows.data());
  if (paletted) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphas, nullptr);
    uint32_t lookup[256];
    for (int i = 0; i < count && i < 256; ++i)
      lookup[i] = (uint32_t(i < alphas ? alpha[i] : 0xFF) << 24) | (uint32_t(entries[i].red) << 16) |
                  (uint32_t(entries[i].green) << 8) | entries[i].blue;
    // Backwards, so that each word is written over indices already looked up.
    for (png_uint_32 y = 0; y < h; ++y) {
      const png_bytep index = job.rows[y];
      uint32_t* px = job.argb->data() + static_cast<size_t>(y) * w;
      for (png_uint_32 x = w; x-- > 0;) {
        const int i = index[x];
        if (i >= count) png_error(png, "index outside the palette");
        px[x] = lookup[i];
      }
    }
  }
  png_read_end(png, nullptr);
}

bool ReadGuarded(png_structp png, png_infop info, cPngJob& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  ReadInto(png, info, job);
  return true;
}

void WriteFrom(png_structp png, png_infop info, cPngJob& job) {
  const int w = job.width, h = job.height;
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  job.line.resize(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = job.xrgb + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      job.line[3 * x] = uint8_t(src[x] >> 16);
      job.line[3 * x + 1] = uint8_t(src[x] >> 8);
      job.line[3 * x + 2] = uint8_t(src[x]);
    }
    png_write_row(png, job.line.data());
  }
  png_write_end(png, nullptr);
}

bool WriteGuarded(png_structp png, png_infop info, cPngJob& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  WriteFrom(png, info, job);
  return true;
}

struct cReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~cReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};
struct cWriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~cWriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const uint32_t* xrgb) {
  if (width <= 0 || height <= 0 || !xrgb) return {};
  cPngJob job;
  job.width = width;
  job.height = height;
  job.xrgb = xrgb;
  cWriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
  if (!s.png) return {};
  s.info = png_create_info_struct(s.png);
  if (!s.info) return {};
  png_set_write_fn(s.png, &job, WriteBytes, FlushNothing);
  // Only the format's own limit on sides: maps are wide, and the caller bounds them.
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  if (!WriteGuarded(s.png, s.info, job)) return {};
  return std::move(job.out);
}

bool WritePngFile(const std::filesystem::path& path, int width, int height, const uint32_t* xrgb) {
  const std::vector<uint8_t> bytes = EncodePng(width, height, xrgb);
  if (bytes.empty()) return false;
  return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool DecodePng(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint32_t>& argb, std::string* why) {
  width = height = 0;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return Fail(why, "not a PNG");
  cPngJob job;
  job.in = bytes;
  job.argb = &argb;
  cReadStructs s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
  if (!s.png) return Fail(why, "out of memory");
  s.info = png_create_info_struct(s.png);
  if (!s.info) return Fail(why, "out of memory");
  png_set_read_fn(s.png, &job, ReadBytes);
  png_set_user_limits(s.png, kBmpMaxSide, kBmpMaxSide);
  // Text, colour profiles and other chunks we never use are skipped unread.
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  if (!ReadGuarded(s.png, s.info, job)) {
    argb.clear();
    return Fail(why, job.message);
  }
  width = job.width;
  height = job.height;
  return true;
}

bool ReadPngFile(const std::filesystem::path& path, int& width, int& height, std::vector<uint32_t>& argb,
                 std::string* why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return Fail(why, "file cannot be opened");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() > kBmpMaxFileBytes) return Fail(why, "file too large");
  return DecodePng(bytes, width, height, argb, why);
}
