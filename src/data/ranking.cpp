/*
 * Stores rankings as a set of tables read and written through the record layer, and ranks runs
 * into them. AfterRead patches older files, then Normalise forces five tables of twenty places
 * with short names, so every other function may assume that shape. FindRankPosition chooses the
 * place and InsertRankEntry shifts the rest down, dropping the last. Ranking files are located
 * from the mode and stage path and are loaded through a scratch set.
 */
#include "data/ranking.h"

#include <algorithm>
#include <cstdio>

#include "base/file_util.h"
#include "base/text_codec.h"
#include "data/paths.h"

void cRankingEntry::DefineFields(int version) {
  (void)version;
  AddI32("used", &m_bUsed);
  AddI32("value", &m_nValue);
  AddString("name", &m_strName);
}

void cRankingTable::DefineFields(int version) {
  (void)version;
  AddI32("descending", &m_bDescending);
  AddRecordArray("entries", &m_aEntries);
}

cRankingTable NewRankingTable(int kind) {
  cRankingTable t;
  t.m_bDescending = kind == RANK_CLEAR_TIME ? 0 : 1;
  return t;
}

cRankingSet::cRankingSet() {
  for (int k = 0; k < kRankingKinds; ++k) m_aTables.push_back(NewRankingTable(k));
}

void cRankingSet::DefineFields(int version) {
  (void)version;
  AddRecordArray("tables", &m_aTables);
}

std::string CutRankingName(const std::string& sjis) {
  size_t pos = 0;
  int chars = 0;
  while (pos < sjis.size() && chars < kRankingNameChars) {
    // A lead byte at the very end counts as a one-byte character and is kept.
    const size_t step = IsSjisLead(static_cast<unsigned char>(sjis[pos])) && pos + 1 < sjis.size() ? 2 : 1;
    if (pos + step > kRankingNameBytes) break;
    pos += step;
    ++chars;
  }
  return sjis.substr(0, pos);
}

void cRankingSet::Normalise() {
  // Tables past five are dropped; missing ones get their kind's order from NewRankingTable.
  if (m_aTables.size() > static_cast<size_t>(kRankingKinds)) m_aTables.resize(kRankingKinds);
  while (m_aTables.size() < static_cast<size_t>(kRankingKinds))
    m_aTables.push_back(NewRankingTable(static_cast<int>(m_aTables.size())));
  for (cRankingTable& t : m_aTables) {
    if (t.m_aEntries.size() > static_cast<size_t>(kRankingPlaces)) t.m_aEntries.resize(kRankingPlaces);
    t.m_aEntries.resize(kRankingPlaces);
    for (cRankingEntry& e : t.m_aEntries) e.m_strName = CutRankingName(e.m_strName);
  }
}

bool cRankingSet::AfterRead(cRecordReader& in, bool ok) {
  if (ok && in.Version() <= 180) {
    // Older files knew fewer kinds: the two added later rank larger values first.
    if (m_aTables.size() > 3) m_aTables[3].m_bDescending = 1;
    if (m_aTables.size() > 4) m_aTables[4].m_bDescending = 1;
  }
  // Runs even when the read failed, so the set keeps its five-by-twenty shape either way.
  Normalise();
  return ok;
}

int FindRankPosition(const cRankingTable& table, int32_t value) {
  for (size_t i = 0; i < table.m_aEntries.size(); ++i) {
    const cRankingEntry& e = table.m_aEntries[i];
    if (!e.m_bUsed) return static_cast<int>(i);
    if (table.m_bDescending ? value > e.m_nValue : value < e.m_nValue) return static_cast<int>(i);
  }
  return -1;
}

void InsertRankEntry(cRankingTable& table, const std::string& name, int32_t value) {
  const int p = FindRankPosition(table, value);
  if (table.m_aEntries.empty()) return;
  cRankingEntry e;
  e.m_bUsed = 1;
  e.m_strName = CutRankingName(name);
  e.m_nValue = value;
  // With no place, p is -1 and the entry is appended, then removed by the pop below, leaving the
  // table as it was.
  if (p >= 0 && static_cast<size_t>(p) < table.m_aEntries.size())
    table.m_aEntries.insert(table.m_aEntries.begin() + p, e);
  else
    table.m_aEntries.push_back(e);
  // Drops the last place so the table keeps its size.
  table.m_aEntries.pop_back();
}

void SelectRankingKind(const std::vector<uint8_t>& kinds, int32_t& cursor, int step) {
  auto on = [&](int k) { return static_cast<size_t>(k) < kinds.size() && kinds[static_cast<size_t>(k)] != 0; };
  bool any = false;
  for (int k = 0; k < kRankingKinds; ++k) any = any || on(k);
  // Without any kind switched on, the loops below would never end.
  if (!any) return;
  // Brings any cursor into 0 to 4; for example, -1 becomes 4.
  int c = ((cursor % kRankingKinds) + kRankingKinds) % kRankingKinds;
  if (step == 0) {
    while (!on(c)) c = (c + 1) % kRankingKinds;
  } else {
    const int dir = step > 0 ? 1 : -1;
    // Example: kinds 0, 2 and 4 on, cursor 0, step 2. The first move passes 1 and stops at 2; the
    // second passes 3 and stops at 4.
    for (int n = 0; n < std::abs(step); ++n) {
      do c = (c + dir + kRankingKinds) % kRankingKinds;
      while (!on(c));
    }
  }
  cursor = c;
}

std::string FormatClearTime(int64_t t) {
  // Negative times show as 00:00.00; 612345 gives "102:03.45".
  if (t < 0) t = 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld.%02lld", static_cast<long long>(t / 6000),
                static_cast<long long>((t / 100) % 60), static_cast<long long>(t % 100));
  return buf;
}

std::filesystem::path RankingFilePath(const std::filesystem::path& userDataDir, int modeIndex,
                                      const std::string& stagePath, const int32_t naming[3]) {
  static const char* const kFolders[] = {"story", "challenge", "free"};
  if (modeIndex < 0 || modeIndex > 2) return {};
  std::string path = stagePath;
  // Only story mode with a non-zero first naming value gets the suffix, placed before a trailing
  // dot. Naming 1, 5, 2 turns "abc." into "abc_c005_2.", so the file name ends in "_c005_2.rkg".
  if (modeIndex == 0 && naming && naming[0] != 0) {
    const bool dot = !path.empty() && path.back() == '.';
    if (dot) path.pop_back();
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "_c%03d_%d", naming[1], naming[2]);
    path += suffix;
    if (dot) path += '.';
  }
  const std::string name = StripFolder(path) + "rkg";
  // The Shift-JIS name is converted to UTF-8 for the file system.
  return userDataDir / kFolders[modeIndex] / SjisToUtf8(name);
}

bool LoadRankingFile(const std::filesystem::path& file, cRankingSet& out) {
  cRankingSet scratch;
  // Loading into a scratch set keeps a half-read file from reaching out.
  if (file.empty() || !scratch.LoadFile(file)) {
    out = cRankingSet();
    return false;
  }
  out = std::move(scratch);
  return true;
}

bool SaveRankingFile(const std::filesystem::path& file, cRankingSet& set) {
  if (file.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return set.SaveFile(file);
}
