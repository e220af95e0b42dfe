#include "graphics/png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "graphics/bmp.h"

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 24));
  v.push_back(uint8_t(x >> 16));
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}
uint32_t Get32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

bool Fail(std::string* why, const char* t) {
  if (why) *why = t;
  return false;
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const uint32_t* xrgb) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = xrgb[static_cast<size_t>(y) * width + x];
      raw.push_back(uint8_t(c >> 16));
      raw.push_back(uint8_t(c >> 8));
      raw.push_back(uint8_t(c));
    }
  }
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(zlen);
  compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(zlen);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool WritePngFile(const std::filesystem::path& path, int width, int height, const uint32_t* xrgb) {
  const std::vector<uint8_t> bytes = EncodePng(width, height, xrgb);
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::FILE* f = std::fopen(tmp.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    if (std::fclose(f) != 0 || !ok) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

bool DecodePng(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint32_t>& argb, std::string* why) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), sig, 8) != 0) return Fail(why, "not a PNG");
  size_t pos = 8;
  int depth = 0, ctype = -1, interlace = 0;
  width = height = 0;
  std::vector<uint8_t> idat;
  std::vector<uint32_t> plte;
  std::vector<uint8_t> trns;
  bool end = false;
  while (!end) {
    if (pos + 8 > bytes.size()) return Fail(why, "chunk cut short");
    const uint32_t len = Get32(&bytes[pos]);
    const char* type = reinterpret_cast<const char*>(&bytes[pos + 4]);
    if (len > bytes.size() - pos - 8 || bytes.size() - pos - 8 - len < 4) return Fail(why, "chunk cut short");
    const uint8_t* d = &bytes[pos + 8];
    if (!std::memcmp(type, "IHDR", 4)) {
      if (len < 13) return Fail(why, "bad header");
      width = static_cast<int>(Get32(d));
      height = static_cast<int>(Get32(d + 4));
      depth = d[8];
      ctype = d[9];
      interlace = d[12];
    } else if (!std::memcmp(type, "PLTE", 4)) {
      for (uint32_t i = 0; i + 3 <= len && plte.size() < 256; i += 3)
        plte.push_back(0xFF000000u | (uint32_t(d[i]) << 16) | (uint32_t(d[i + 1]) << 8) | d[i + 2]);
    } else if (!std::memcmp(type, "tRNS", 4)) {
      trns.assign(d, d + len);
    } else if (!std::memcmp(type, "IDAT", 4)) {
      idat.insert(idat.end(), d, d + len);
    } else if (!std::memcmp(type, "IEND", 4)) {
      end = true;
    }
    pos += 12 + len;
  }
  if (width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide ||
      static_cast<int64_t>(width) * height > kBmpMaxPixels)
    return Fail(why, "bad picture size");
  if (interlace) return Fail(why, "interlaced");
  int channels;
  switch (ctype) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return Fail(why, "bad colour type");
  }
  if (!(depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) return Fail(why, "bad bit depth");
  const size_t bitsPerPixel = static_cast<size_t>(channels) * depth;
  const size_t stride = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
  const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
  std::vector<uint8_t> raw((stride + 1) * height);
  uLongf rawLen = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawLen, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || rawLen != raw.size())
    return Fail(why, "bad image data");
  std::vector<uint8_t> prev(stride, 0), cur(stride);
  argb.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = &raw[static_cast<size_t>(y) * (stride + 1)];
    const int filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int v = line[1 + i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += Paeth(a, b, c); break;
        default: return Fail(why, "bad filter");
      }
      cur[i] = static_cast<uint8_t>(v);
    }
    auto sample = [&](int x, int ch) -> uint32_t {
      const size_t bit = (static_cast<size_t>(x) * channels + ch) * depth;
      if (depth == 16) return cur[bit / 8];
      if (depth == 8) return cur[bit / 8];
      const uint32_t v = (cur[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      return v;
    };
    auto scale = [&](uint32_t v) -> uint32_t { return depth >= 8 ? v : v * 255 / ((1u << depth) - 1); };
    for (int x = 0; x < width; ++x) {
      uint32_t px;
      if (ctype == 3) {
        const uint32_t i = sample(x, 0);
        if (i >= plte.size()) return Fail(why, "index outside the palette");
        px = plte[i];
        if (i < trns.size()) px = (px & 0xFFFFFF) | (uint32_t(trns[i]) << 24);
      } else if (ctype == 0 || ctype == 4) {
        const uint32_t g = scale(sample(x, 0));
        const uint32_t a = ctype == 4 ? scale(sample(x, 1)) : 255;
        px = (a << 24) | (g << 16) | (g << 8) | g;
      } else {
        const uint32_t a = ctype == 6 ? sample(x, 3) : 255;
        px = (a << 24) | (sample(x, 0) << 16) | (sample(x, 1) << 8) | sample(x, 2);
      }
      argb[static_cast<size_t>(y) * width + x] = px;
    }
    prev.swap(cur);
  }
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
