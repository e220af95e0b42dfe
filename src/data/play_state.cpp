/*
 * Stores the player's progress record, repairs it after reading, and saves it in numbered story
 * slots. DefineFields registers members by name with version gates, so files from older program
 * versions read only the fields they had, and AfterRead then resizes lists to fixed counts and
 * clamps counters. LoadPlayStateFile reads into a scratch record and copies it over the live state
 * only on a whole read from a version not newer than the program's, keeping three members that are
 * not stored. ScanSaveSlots loads each slot to learn which exist, which are damaged and when each
 * was saved.
 */
#include "data/play_state.h"

#include <algorithm>
#include <cstdio>

#include "base/report.h"

namespace fs = std::filesystem;

void cChallengeEntryRecord::DefineFields(int) {
  AddI32("cleared", &m_nCleared);
  AddI32("bestTotal", &m_nBestTotal);
}

void cWorldProgressRecord::DefineFields(int) {
  AddI32("x", &m_nX);
  AddI32("y", &m_nY);
  AddI32("facing", &m_nFacing);
  AddI32("prevX", &m_nPrevX);
  AddI32("prevY", &m_nPrevY);
  AddI32("playthrough", &m_nPlaythrough);
}

// Each gate ties a field to the file version that added it: a version-500 file registers no
// "storySwitches", so AfterRead sizes that list. Inside the 190 block, version 190 stores only
// returnedToMap, versions 191 to 193 add kept7b, and versions from 194 also add kept7a.
void cPlayState::DefineFields(int version) {
  AddI32("kept1", &m_nKept1);
  AddI32("kept2", m_aKept2, 3);
  AddI32("kept3", &m_nKept3);
  AddString("stagePath", &m_StagePath);
  if (version > 723) AddString("kept4", &m_Kept4);
  if (version > 757) AddI32("naming", m_aNaming, 3);
  AddI32("world", &m_nWorld);
  AddI32("stage", &m_nStage);
  AddI32("livesAtStart", &m_nLivesAtStart);
  AddI32("spareLives", &m_nSpareLives);
  AddI32("kept5", &m_nKept5);
  AddI32("runTotal", &m_nRunTotal);
  AddI32("bestTotalSum", &m_nBestTotalSum);
  AddI32("kept6a", &m_nKept6a);
  AddI32("kept6b", &m_nKept6b);
  if (version > 181) AddI32("kept6c", m_aKept6c, 2);
  AddI32("challengeOn", &m_nChallengeOn);
  AddI32("kept6d", &m_nKept6d);
  if (version > 165) AddI32("kept6e", &m_nKept6e);
  if (version >= 190) {
    if (version > 193) AddI32("kept7a", &m_nKept7a);
    AddI32("returnedToMap", &m_nReturnedToMap);
    if (version > 190) AddI32("kept7b", m_aKept7b, 2);
  }
  AddI32("challengesUnlocked", &m_nChallengesUnlocked);
  AddI32("saveSlot", &m_nSaveSlot);
  if (version > 168) AddI32("autoSave", &m_nAutoSave);
  AddString("rankingName", &m_RankingName);
  AddI32("rankingShown", &m_nRankingShown);
  AddI32("rankingKind", &m_nRankingKind);
  if (version >= 678) {
    AddI32("kept11", m_aKept11, 3);
    if (version > 678) AddI32("kept12", &m_nKept12);
  }
  static const char* const kTime[8] = {"year", "month", "weekday", "day", "hour", "minute", "second", "ms"};
  // kTime has 8 names, so m_SaveTime must hold no more than 8 parts.
  for (size_t i = 0; i < m_SaveTime.size(); ++i) AddRawI16(kTime[i], &m_SaveTime[i]);
  if (version > 500) AddI32Array("storySwitches", &m_StorySwitches);
  AddRecordArray("worlds", &m_Worlds);
  AddRecordArray("currentWorld", &m_CurrentWorld);
  AddRecordArray("challenges", &m_Challenges);
  AddI32Array("cleared", &m_Cleared);
  AddI32Array("values", &m_Values);
}

namespace {
template <class T>
void FixSize(const char* what, std::vector<T>& v, size_t size) {
  // Pads with default entries or truncates, reporting the old and new counts either way.
  if (v.size() == size) return;
  WriteReport("play state: %s has %zu entries, taken as %zu", what, v.size(), size);
  v.resize(size);
}
}  // namespace

bool cPlayState::AfterRead(cRecordReader&, bool ok) {
  // Older files lack lists: they get their defaults.
  FixSize("story switches", m_StorySwitches, kStorySwitches);
  FixSize("stage-cleared switches", m_Cleared, kStageSwitches);
  FixSize("values", m_Values, kValues);
  if (m_CurrentWorld.empty()) m_CurrentWorld.resize(1);
  // Only an over-long challenge list is cut; a shorter one is kept as it is.
  if (m_Challenges.size() > static_cast<size_t>(kMaxChallenges)) FixSize("challenges", m_Challenges, kMaxChallenges);
  // For example, 0 becomes 1 and is reported; any count above kMaxChallenges becomes
  // kMaxChallenges.
  const int32_t unlocked = std::clamp<int32_t>(m_nChallengesUnlocked, 1, kMaxChallenges);
  if (unlocked != m_nChallengesUnlocked) {
    WriteReport("play state: %d challenges unlocked, taken as %d", m_nChallengesUnlocked, unlocked);
    m_nChallengesUnlocked = unlocked;
  }
  // -1 is kept; below -1, or 99 and above, becomes -1 with no report line.
  if (m_nSaveSlot < -1 || m_nSaveSlot >= 99) m_nSaveSlot = -1;
  // The repairs run even after a failed read; the read's result is passed through unchanged.
  return ok;
}

bool LoadPlayStateFile(const fs::path& file, cPlayState& out, bool* damaged) {
  if (damaged) *damaged = false;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  cPlayState scratch;
  cLoadStatus st;
  const bool read = scratch.LoadFile(file, &st);
  // A file that reads but carries a newer version is refused too and marked damaged; its report
  // line names that version instead of the read error.
  if (!read || st.version > kProgramVersion) {
    if (damaged) *damaged = true;
    WriteReportText(file.filename().string() + ": " +
                    (read ? "made by a newer version (" + std::to_string(st.version) + "), not read"
                          : (st.message.empty() ? std::string("damaged") : st.message)));
    return false;
  }
  // Only a whole read replaces the play state; what is not stored stays as it was.
  const auto entryAfterClear = out.m_nEntryAfterClear;
  const auto entryStage = out.m_nEntryStageNumber;
  const auto stored = out.m_Stored;
  out.CopyFrom(scratch);
  out.m_nEntryAfterClear = entryAfterClear;
  out.m_nEntryStageNumber = entryStage;
  out.m_Stored = stored;
  return true;
}

bool SavePlayStateFile(const fs::path& file, cPlayState& state) {
  std::error_code ec;
  // A failure to create folders is ignored here; it shows up as SaveFile failing.
  fs::create_directories(file.parent_path(), ec);
  return state.SaveFile(file);
}

fs::path SaveSlotPath(const fs::path& userDataDir, int slot) {
  char name[32];
  // The slot is clamped, then numbered from 1: slot 0 and slot -3 both give "Story01.dat", and any
  // slot past the end gives the last file.
  std::snprintf(name, sizeof name, "Story%02d.dat", std::clamp(slot, 0, kSaveSlots - 1) + 1);
  return userDataDir / "story" / name;
}

std::vector<sSlotInfo> ScanSaveSlots(const fs::path& userDataDir) {
  std::vector<sSlotInfo> slots(kSaveSlots);
  for (int i = 0; i < kSaveSlots; ++i) {
    cPlayState s;
    bool damaged = false;
    sSlotInfo& info = slots[static_cast<size_t>(i)];
    // A slot holds a save only when its file reads whole.
    info.exists = LoadPlayStateFile(SaveSlotPath(userDataDir, i), s, &damaged);
    info.damaged = damaged;
    if (info.exists) info.time = s.m_SaveTime;
  }
  return slots;
}
