#pragma once
// The JSON form of records: the helpers that record classes with extras of their own use.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Number kinds of binary members; the bytes are the same, the JSON form differs.
enum class eNum : uint8_t { I32, U32, I16, U16, I8, U8, Text, F64 };

// A Shift-JIS text as a JSON string (UTF-8), and back.
Json SjisJson(std::string_view sjis);
bool JsonToSjis(const Json& j, std::string& out, std::string& err, const char* what);
// Stores a JSON integer into the value of `kind` at `p` (not F64); false, with `err`,
// when it is no integer or out of the kind's range (`p` is then unchanged).
bool JsonToNum(void* p, eNum kind, const Json& j, std::string& err);
