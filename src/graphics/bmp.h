#pragma once
// Windows bitmap reader. Pictures come from game folders, so every field of a file is
// checked before it is trusted: sizes, offsets, palette counts and run lengths that do
// not fit the bytes actually present make the file refused, never read past.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct cBmpImage {
  int width = 0;
  int height = 0;
  int bitCount = 0;  // bits per pixel as stored in the file
  // Colour table as stored (0x00RRGGBB), for files of 8 bits or less. Files of more bits
  // may carry a table too; it is kept but the pixels do not use it.
  std::vector<uint32_t> palette;
  // Top-down palette indexes, width * height, only for files of 8 bits or less.
  std::vector<uint8_t> indices;
  // Top-down colours 0xFFRRGGBB, width * height, always filled.
  std::vector<uint32_t> pixels;

  bool Paletted() const { return bitCount <= 8; }
};

// Largest picture accepted: no game picture comes near it, and a hostile header cannot
// make us allocate more.
constexpr int kBmpMaxSide = 16384;
constexpr int64_t kBmpMaxPixels = 16384LL * 4096LL;

// Decodes a whole BMP file held in memory. False (with a short reason) when the file is
// damaged or of a kind we do not read (JPEG/PNG inside a BMP, Huffman, 64-bit).
bool DecodeBmp(std::span<const uint8_t> bytes, cBmpImage& out, std::string* why = nullptr);
// Reads the file (bounded by kBmpMaxFileBytes) and decodes it.
bool LoadBmpFile(const std::filesystem::path& path, cBmpImage& out, std::string* why = nullptr);
constexpr uint64_t kBmpMaxFileBytes = 256ull << 20;

// Writes an 8-bit bottom-up BMP (used by the tools that make pictures and by tests).
std::vector<uint8_t> EncodeBmp8(int width, int height, const std::vector<uint32_t>& palette,
                                const std::vector<uint8_t>& topDownIndices);
// Writes a 24-bit bottom-up BMP from 0x00RRGGBB colours.
std::vector<uint8_t> EncodeBmp24(int width, int height, const std::vector<uint32_t>& topDownRgb);
