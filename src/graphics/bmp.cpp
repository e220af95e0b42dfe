#include "graphics/bmp.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

uint32_t Rd16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// One colour channel of a bitfields pixel: position and width of a contiguous mask.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  bool Set(uint32_t m) {
    mask = m;
    shift = 0;
    bits = 0;
    if (m == 0) return true;
    while (!((m >> shift) & 1)) ++shift;
    uint32_t v = m >> shift;
    while (v & 1) {
      ++bits;
      v >>= 1;
    }
    return v == 0;  // contiguous
  }
  uint32_t Get(uint32_t px) const {
    if (bits == 0) return 0;
    uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    uint32_t maxv = (1u << bits) - 1;
    return (v * 255 + maxv / 2) / maxv;
  }
};

void PutRow(cBmpImage& img, int row, int x, uint8_t idx) { img.indices[static_cast<size_t>(row) * img.width + x] = idx; }

// RLE4 / RLE8. Pixels the stream leaves out keep index 0. Runs that leave the row or the
// picture make the file refused: a damaged stream is not guessed at.
bool DecodeRle(const uint8_t* p, size_t n, cBmpImage& img, bool rle4, bool bottomUp, std::string* why) {
  int x = 0, y = 0;  // y counts rows in file order
  size_t i = 0;
  auto rowOf = [&](int fy) { return bottomUp ? img.height - 1 - fy : fy; };
  while (true) {
    if (i + 2 > n) return Fail(why, "RLE data ends early");
    uint8_t a = p[i], b = p[i + 1];
    i += 2;
    if (a > 0) {
      if (y >= img.height || x + a > img.width) return Fail(why, "RLE run outside the picture");
      for (int k = 0; k < a; ++k) {
        uint8_t v = rle4 ? ((k & 1) ? (b & 15) : (b >> 4)) : b;
        PutRow(img, rowOf(y), x++, v);
      }
      continue;
    }
    if (b == 0) {  // end of line
      x = 0;
      ++y;
      continue;
    }
    if (b == 1) break;  // end of bitmap
    if (b == 2) {
      if (i + 2 > n) return Fail(why, "RLE data ends early");
      x += p[i];
      y += p[i + 1];
      i += 2;
      if (x > img.width || y > img.height || (y == img.height && x > 0)) return Fail(why, "RLE delta outside the picture");
      continue;
    }
    // Absolute run of b pixels, padded to a 16-bit boundary.
    size_t bytes = rle4 ? (b + 1) / 2 : b;
    if (i + bytes > n) return Fail(why, "RLE data ends early");
    if (y >= img.height || x + b > img.width) return Fail(why, "RLE run outside the picture");
    for (int k = 0; k < b; ++k) {
      uint8_t v = rle4 ? ((k & 1) ? (p[i + k / 2] & 15) : (p[i + k / 2] >> 4)) : p[i + k];
      PutRow(img, rowOf(y), x++, v);
    }
    i += (bytes + 1) & ~size_t(1);
  }
  return true;
}

}  // namespace

bool DecodeBmp(std::span<const uint8_t> bytes, cBmpImage& out, std::string* why) {
  out = cBmpImage{};
  const uint8_t* d = bytes.data();
  const size_t size = bytes.size();
  if (size < 14 + 12) return Fail(why, "file too short");
  if (d[0] != 'B' || d[1] != 'M') return Fail(why, "not a bitmap");
  const uint32_t fileSize = Rd32(d + 2);
  const uint32_t offBits = Rd32(d + 10);
  // The file size in the header is not checked: the Windows picture loader draws a file
  // whose header claims more bytes than it has, as long as its pixels are all there
  // (checked below against the real size).
  const uint32_t hdr = Rd32(d + 14);
  const bool core = hdr == 12;
  if (!(core || hdr == 40 || hdr == 52 || hdr == 56 || hdr == 108 || hdr == 124)) return Fail(why, "unknown header size");
  if (14 + static_cast<size_t>(hdr) > size) return Fail(why, "header cut short");
  const uint8_t* h = d + 14;
  int64_t width, height;
  uint32_t planes, bitCount, compression = 0, sizeImage = 0, clrUsed = 0, xppm = 0, yppm = 0;
  if (core) {
    width = static_cast<int16_t>(Rd16(h + 4));
    height = static_cast<int16_t>(Rd16(h + 6));
    planes = Rd16(h + 8);
    bitCount = Rd16(h + 10);
  } else {
    width = static_cast<int32_t>(Rd32(h + 4));
    height = static_cast<int32_t>(Rd32(h + 8));
    planes = Rd16(h + 12);
    bitCount = Rd16(h + 14);
    compression = Rd32(h + 16);
    sizeImage = Rd32(h + 20);
    xppm = Rd32(h + 24);
    yppm = Rd32(h + 28);
    clrUsed = Rd32(h + 32);
  }
  if (planes != 1) return Fail(why, "planes is not 1");
  if (width <= 0 || height == 0) return Fail(why, "bad picture size");
  const bool bottomUp = height > 0;
  if (height < 0) height = -height;
  if (width > kBmpMaxSide || height > kBmpMaxSide || width * height > kBmpMaxPixels) return Fail(why, "picture too large");
  // Pixel densities say nothing about drawing: pictures whose densities disagree (or
  // are absurd) are drawn like any other.
  (void)xppm, (void)yppm;
  if (!(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32))
    return Fail(why, "unsupported bit count");
  const bool rle8 = compression == 1, rle4 = compression == 2;
  const bool bitfields = compression == 3 || compression == 6;
  if (compression > 3 && compression != 6) return Fail(why, "unsupported compression");
  if (rle8 && bitCount != 8) return Fail(why, "RLE8 needs 8 bits");
  if (rle4 && bitCount != 4) return Fail(why, "RLE4 needs 4 bits");
  if (bitfields && bitCount != 16 && bitCount != 32) return Fail(why, "bitfields need 16 or 32 bits");
  if ((rle8 || rle4) && !bottomUp) return Fail(why, "RLE picture stored top-down");
  if (offBits > size || offBits < 14 + hdr) return Fail(why, "pixel offset outside the file");
  // The image-size field is not checked either, nor is anything sized from it: the
  // Windows loader draws a picture whose field claims more bytes than the file holds
  // when the rows its width, height and depth need are all there (checked below), and a
  // compressed picture when its stream ends inside the file.
  (void)sizeImage, (void)fileSize;

  // Colour masks: inside the larger headers, or right after a 40-byte one.
  size_t pos = 14 + hdr;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (bitfields) {
    int count = compression == 6 ? 4 : 3;
    if (hdr >= 52) {
      for (int k = 0; k < count && 40 + 4 * k + 4 <= static_cast<int>(hdr); ++k) masks[k] = Rd32(h + 40 + 4 * k);
      if (hdr >= 56) masks[3] = Rd32(h + 52);
    } else {
      if (pos + 4 * count > offBits) return Fail(why, "colour masks cut short");
      for (int k = 0; k < count; ++k) masks[k] = Rd32(d + pos + 4 * k);
      pos += 4 * count;
    }
  } else if (bitCount == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  Channel ch[3];
  if (bitCount == 16 || bitCount == 32) {
    uint32_t all = 0;
    for (int k = 0; k < 3; ++k) {
      if (masks[k] == 0 || !ch[k].Set(masks[k])) return Fail(why, "bad colour mask");
      if (bitCount == 16 && (masks[k] >> 16)) return Fail(why, "bad colour mask");
      if (all & masks[k]) return Fail(why, "overlapping colour masks");
      all |= masks[k];
    }
  }

  // Colour table, between the headers and the pixels.
  const size_t entryBytes = core ? 3 : 4;
  const size_t roomForTable = (offBits - pos) / entryBytes;
  size_t colours = 0;
  if (bitCount <= 8) {
    const size_t full = size_t(1) << bitCount;
    colours = clrUsed ? clrUsed : full;
    if (clrUsed > full) return Fail(why, "colour table larger than the bit count allows");
    if (core && !clrUsed) colours = std::min(full, roomForTable);
    if (colours > roomForTable) return Fail(why, "colour table runs into the pixels");
  } else {
    colours = std::min<size_t>(clrUsed, roomForTable);
  }
  out.palette.resize(colours);
  for (size_t k = 0; k < colours; ++k) {
    const uint8_t* e = d + pos + k * entryBytes;
    out.palette[k] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
  }

  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.bitCount = static_cast<int>(bitCount);
  const size_t w = out.width, hgt = out.height;
  const uint8_t* px = d + offBits;
  const size_t avail = size - offBits;
  // Rows of an uncompressed picture are all checked for before anything is made.
  const size_t stride = ((w * bitCount + 31) / 32) * 4;
  if (!(rle4 || rle8) && stride * hgt > avail) return Fail(why, "pixel data cut short");
  if (bitCount <= 8) out.indices.assign(w * hgt, 0);
  out.pixels.assign(w * hgt, 0xFF000000u);

  if (rle4 || rle8) {
    if (!DecodeRle(px, avail, out, rle4, bottomUp, why)) return false;
  } else {
    for (size_t fy = 0; fy < hgt; ++fy) {
      const uint8_t* row = px + fy * stride;
      const size_t y = bottomUp ? hgt - 1 - fy : fy;
      uint32_t* dst = out.pixels.data() + y * w;
      if (bitCount <= 8) {
        uint8_t* idx = out.indices.data() + y * w;
        if (bitCount == 8) {
          std::memcpy(idx, row, w);
        } else {
          const int per = 8 / bitCount;
          const uint8_t maskv = static_cast<uint8_t>((1 << bitCount) - 1);
          for (size_t x = 0; x < w; ++x) {
            const int sh = 8 - bitCount * (static_cast<int>(x % per) + 1);
            idx[x] = (row[x / per] >> sh) & maskv;
          }
        }
      } else if (bitCount == 24) {
        for (size_t x = 0; x < w; ++x) {
          const uint8_t* p = row + 3 * x;
          dst[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
      } else {
        for (size_t x = 0; x < w; ++x) {
          const uint32_t v = bitCount == 16 ? Rd16(row + 2 * x) : Rd32(row + 4 * x);
          dst[x] = 0xFF000000u | (ch[0].Get(v) << 16) | (ch[1].Get(v) << 8) | ch[2].Get(v);
        }
      }
    }
  }
  if (bitCount <= 8) {
    for (size_t i = 0; i < w * hgt; ++i) {
      // A pixel naming an entry past the table's colour count is drawn black, as the
      // Windows loader fills the missing entries of a short table with zeros. The pixel
      // keeps its number, so palette effects still see it.
      const uint8_t v = out.indices[i];
      out.pixels[i] = 0xFF000000u | (v < colours ? out.palette[v] : 0u);
    }
  }
  return true;
}

bool LoadBmpFile(const std::filesystem::path& path, cBmpImage& out, std::string* why) {
  std::error_code ec;
  const auto len = std::filesystem::file_size(path, ec);
  if (ec) return Fail(why, "file cannot be opened");
  if (len > kBmpMaxFileBytes) return Fail(why, "file too large");
  std::ifstream f(path, std::ios::binary);
  if (!f) return Fail(why, "file cannot be opened");
  std::vector<uint8_t> bytes(static_cast<size_t>(len));
  if (len && !f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(len))) return Fail(why, "file cannot be read");
  return DecodeBmp(bytes, out, why);
}

namespace {
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 255);
  v.push_back((x >> 8) & 255);
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
std::vector<uint8_t> Header(int width, int height, int bits, uint32_t colours, size_t pixelBytes) {
  std::vector<uint8_t> v;
  const uint32_t off = 14 + 40 + colours * 4;
  v.push_back('B');
  v.push_back('M');
  Put32(v, static_cast<uint32_t>(off + pixelBytes));
  Put32(v, 0);
  Put32(v, off);
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(width));
  Put32(v, static_cast<uint32_t>(height));
  Put16(v, 1);
  Put16(v, static_cast<uint32_t>(bits));
  Put32(v, 0);
  Put32(v, static_cast<uint32_t>(pixelBytes));
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, colours);
  Put32(v, 0);
  return v;
}
}  // namespace

std::vector<uint8_t> EncodeBmp8(int width, int height, const std::vector<uint32_t>& palette,
                                const std::vector<uint8_t>& topDownIndices) {
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
  std::vector<uint8_t> v = Header(width, height, 8, 256, stride * height);
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = i < static_cast<int>(palette.size()) ? palette[i] : 0;
    v.push_back(c & 255);
    v.push_back((c >> 8) & 255);
    v.push_back((c >> 16) & 255);
    v.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      v.push_back(i < topDownIndices.size() ? topDownIndices[i] : 0);
    }
    for (size_t x = width; x < stride; ++x) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> EncodeBmp24(int width, int height, const std::vector<uint32_t>& topDownRgb) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> v = Header(width, height, 24, 0, stride * height);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const uint32_t c = i < topDownRgb.size() ? topDownRgb[i] : 0;
      v.push_back(c & 255);
      v.push_back((c >> 8) & 255);
      v.push_back((c >> 16) & 255);
    }
    for (size_t x = static_cast<size_t>(width) * 3; x < stride; ++x) v.push_back(0);
  }
  return v;
}
