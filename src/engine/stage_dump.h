#pragma once
// The state of a running stage as JSON, and a 64-bit hash of it, for the headless
// harness, replay checks and tests.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

class cStageWorld;

nlohmann::json DumpStageState(const cStageWorld& w);
// The state's canonical bytes: every value of the dump in a fixed order, integers as
// 64-bit and reals as their IEEE bits, little-endian. The state hash is FNV-1a 64 of them.
void SerializeStageState(const cStageWorld& w, std::string& out);
uint64_t HashStageState(const cStageWorld& w);
uint64_t Fnv1a64(const std::string& bytes);
std::string HashHex(uint64_t h);
