#pragma once
// Rankings: five tables of twenty places per stage and mode ("user_data\story\",
// "user_data\challenge\", "user_data\free\" + the stage's file name + "rkg").
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_record.h"

enum RankingKind : int { RANK_SCORE = 0, RANK_TIME_LEFT = 1, RANK_CLEAR_TIME = 2, RANK_HP_LEFT = 3, RANK_SP_LEFT = 4 };
constexpr int kRankingKinds = 5;
constexpr int kRankingPlaces = 20;
// A registered name holds at most three characters (six bytes of Shift-JIS).
constexpr int kRankingNameChars = 3;
constexpr size_t kRankingNameBytes = 6;

class cRankingEntry : public cDataRecord {
 public:
  VSN_CACHED_LAYOUT(cRankingEntry)
  int32_t m_bUsed = 0;
  std::string m_strName;
  int32_t m_nValue = 0;
  void DefineFields(int version) override;
};

class cRankingTable : public cDataRecord {
 public:
  int32_t m_bDescending = 0;
  std::vector<cRankingEntry> m_aEntries = std::vector<cRankingEntry>(kRankingPlaces);
  void DefineFields(int version) override;
};

class cRankingSet : public cDataRecord {
 public:
  std::vector<cRankingTable> m_aTables;
  cRankingSet();
  void DefineFields(int version) override;
  // Whatever the file held: exactly five tables of twenty places (extra ones dropped,
  // missing ones new), names cut to three characters, and for files of version 180 or
  // below, tables 3 and 4 ranking larger values first.
  bool AfterRead(cRecordReader& in, bool ok) override;
  void Normalise();
};

// A new table of kind `kind` (descending for every kind but the clear time).
cRankingTable NewRankingTable(int kind);
// The place a value would take, or -1: the first unused place, or the first whose value
// the new one beats (greater when descending, less otherwise). A tie ranks below.
int FindRankPosition(const cRankingTable& table, int32_t value);
// Enters a run at its place, the table keeping its size; a run without a place changes
// nothing.
void InsertRankEntry(cRankingTable& table, const std::string& name, int32_t value);
// Moves the ranking-kind cursor over the kinds switched on (`kinds`, five switches):
// step 0 settles on one that is on, n > 0 moves n kinds on, n < 0 back, wrapping.
// Nothing changes when no kind is on.
void SelectRankingKind(const std::vector<uint8_t>& kinds, int32_t& cursor, int step);
// Hundredths of a second as "MM:SS.hh" (12345 gives "02:03.45"; minutes grow past 99).
std::string FormatClearTime(int64_t hundredths);
// Cuts a name to three characters (a double-byte character counts as one).
std::string CutRankingName(const std::string& sjis);
// The ranking file of a stage in a mode (0 story, 1 challenge, 2 free; other modes have
// none: empty). `naming` are the world-map entry's three naming values.
std::filesystem::path RankingFilePath(const std::filesystem::path& userDataDir, int modeIndex,
                                      const std::string& stagePath, const int32_t naming[3]);
// Reads a ranking file whole into `out`, normalised; false (out reset to new tables)
// when it is missing or damaged.
bool LoadRankingFile(const std::filesystem::path& file, cRankingSet& out);
bool SaveRankingFile(const std::filesystem::path& file, cRankingSet& set);
