#pragma once
// The kinds of project file that vessorin-tool knows. Each kind is registered from its
// own file (the data kinds in file_kinds.cpp; others may add theirs):
//   static const bool kReg = RegisterFileKind({.name = "stage", .make = ..., .detect = ...});
// `new`, `unpack`, `pack`, `info` and `seed-corpus` work from this table only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/data_record.h"

struct cFileKind {
  std::string name;
  // A fresh file of this kind with its defaults.
  std::function<std::unique_ptr<cDataRecord>()> make;
  // True when a file name looks like this kind (the first matching kind wins).
  std::function<bool(const std::filesystem::path&)> detect;
  // The message of a failed load, with %s for the path (the game's own where it has one).
  std::string loadFailFormat = "%s のロードに失敗！";
  // A loader with checks of its own (the stage's end marker); fills `st` and, on
  // failure, the message to show. Empty: LoadFile.
  std::function<bool(cDataRecord&, const std::filesystem::path&, cLoadStatus& st, std::string& message)> load;
  // Counts and facts for `info`, as "name": value pairs.
  std::function<void(cDataRecord&, Json&)> summary;
  // Fuzz target whose seed corpus gets files of this kind, and the bytes put before
  // each file there (a selector byte when one target reads several kinds).
  std::string fuzzTarget;
  std::string fuzzPrefix;
  // Extra seed files besides the default one (builder-made, richer).
  std::function<std::vector<std::string>()> seeds;
};

bool RegisterFileKind(cFileKind kind);
const std::vector<cFileKind>& FileKinds();
const cFileKind* FindFileKind(const std::string& name);
const cFileKind* DetectFileKind(const std::filesystem::path& path);

// Case-insensitive (ASCII) comparison of a file name with `name`.
bool FileNameIs(const std::filesystem::path& path, const std::string& name);
