#pragma once
// The state of a running stage as JSON, and a 64-bit hash of it, for the headless
// harness, replay checks and tests.
//
// One walk lists the state (VisitStageState); the JSON form and the hash's canonical
// bytes are two visitors of that walk, so they cannot drift apart.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

class cStageWorld;

// What the walk of the state calls, value by value. Names are the JSON keys (null for an
// element of an array or list). In the canonical bytes every value is 64 bits, little-
// endian: integers and booleans as integers, reals as their IEEE bits; objects and
// fixed-size arrays add nothing of their own, a list (of any length) and a sparse map end
// with -1, a missing object is -1, and a flag group is one word of its booleans (bit i
// for the i-th) followed by its integers.
class cStateVisitor {
 public:
  // Where a value goes: both forms, or the JSON only (a value the JSON repeats for
  // readability and the bytes already hold).
  enum eTo : uint8_t { kBoth, kJsonOnly };
  virtual ~cStateVisitor() = default;
  virtual void Int(const char* name, int64_t v, eTo to = kBoth) = 0;
  virtual void Real(const char* name, double v, eTo to = kBoth) = 0;
  virtual void Bool(const char* name, bool v) = 0;
  virtual void Null(const char* name) = 0;
  virtual void BeginObject(const char* name) = 0;
  virtual void EndObject() = 0;
  // A fixed-size row, and a list whose length varies.
  virtual void BeginArray(const char* name) = 0;
  virtual void EndArray() = 0;
  virtual void BeginList(const char* name) = 0;
  virtual void EndList() = 0;
  virtual void BeginFlags(const char* name) = 0;
  virtual void EndFlags() = 0;
  // A sparse list of numbered values (only those that are set).
  virtual void BeginSparse(const char* name) = 0;
  virtual void Entry(int64_t index, int64_t v) = 0;
  virtual void EndSparse() = 0;
};

// Walks the state: frame, camera, player, characters, items, shots, timer, result,
// score, input, variables and the random generator's state.
void VisitStageState(const cStageWorld& w, cStateVisitor& v);

nlohmann::json DumpStageState(const cStageWorld& w);
// The state's canonical bytes (see cStateVisitor). The state hash is FNV-1a 64 of them.
void SerializeStageState(const cStageWorld& w, std::string& out);
uint64_t HashStageState(const cStageWorld& w);
uint64_t Fnv1a64(const std::string& bytes);
std::string HashHex(uint64_t h);
