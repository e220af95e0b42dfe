#pragma once
// SHA-256 of bytes, as 64 lower-case hex digits (replay pins name files by it).
#include <string>
#include <string_view>

std::string Sha256Hex(std::string_view bytes);
