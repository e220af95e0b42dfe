#pragma once
// Whole files in and out.
#include <filesystem>
#include <string>
#include <string_view>

// Writes `bytes` to a temporary file in the folder of `path`, flushes and syncs it,
// checks every step and renames it over `path`. On failure the old file is untouched
// and no temporary file is left behind.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file (false when it cannot be opened or read; `out` is then unchanged).
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);
