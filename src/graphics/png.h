#pragma once
// PNG files of whole pictures: screenshots, map renders and golden pictures of tests.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Colours 0x00RRGGBB (alpha ignored), written as 8-bit RGB; empty when width or height is not
// positive.
std::vector<uint8_t> EncodePng(int width, int height, const uint32_t* xrgb);
// Written through a temporary file in the same folder, then renamed.
bool WritePngFile(const std::filesystem::path& path, int width, int height, const uint32_t* xrgb);

// Reads PNGs of every colour type, bit depth and interlacing into 0xAARRGGBB (top-down).
// Bounded like the bitmap reader; false for damaged files, with the reason in `why`.
bool DecodePng(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint32_t>& argb,
               std::string* why = nullptr);
bool ReadPngFile(const std::filesystem::path& path, int& width, int& height, std::vector<uint32_t>& argb,
                 std::string* why = nullptr);
