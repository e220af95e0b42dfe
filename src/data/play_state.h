#pragma once
// The play-progress record the modes share, stored as the story saves
// ("user_data\story\StoryNN.dat") and as the challenge progress
// ("user_data\challenge\Challenge.dat"). Members known only by their type are kept and
// written back unchanged.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_record.h"
#include "data/world_map.h"

struct cChallengeEntryRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cChallengeEntryRecord)
  int32_t m_nCleared = 0;
  int32_t m_nBestTotal = 0;
  void DefineFields(int version) override;
};

// Where the story stands on the world map.
struct cWorldProgressRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cWorldProgressRecord)
  int32_t m_nX = 0, m_nY = 0, m_nFacing = 0;
  int32_t m_nPrevX = 0, m_nPrevY = 0;  // the cursor before the step onto the running stage
  int32_t m_nPlaythrough = 0;
  void DefineFields(int version) override;
};

class cPlayState : public cDataRecord {
 public:
  static constexpr int kStageSwitches = 1000;
  static constexpr int kValues = 1001;
  static constexpr int kStorySwitches = 25;
  static constexpr int kUnlimited = 999999;
  static constexpr int kMaxChallenges = 9999;

  // Kept unchanged.
  int32_t m_nKept1 = 0;
  int32_t m_aKept2[3] = {};
  int32_t m_nKept3 = 0;
  std::string m_StagePath;  // Shift-JIS project path of the stage being played
  std::string m_Kept4;
  int32_t m_aNaming[3] = {};
  int32_t m_nWorld = 1, m_nStage = 1;  // world (or challenge) number and stage within it
  int32_t m_nLivesAtStart = kUnlimited, m_nSpareLives = kUnlimited;
  int32_t m_nKept5 = 0;
  int32_t m_nRunTotal = 0;     // the run's total score
  int32_t m_nBestTotalSum = 0;  // sum of the best challenge totals
  int32_t m_nKept6a = 0, m_nKept6b = 0, m_aKept6c[2] = {};
  int32_t m_nChallengeOn = 0;
  int32_t m_nKept6d = 0, m_nKept6e = 0;
  int32_t m_nKept7a = 0;
  int32_t m_nReturnedToMap = 0;
  int32_t m_aKept7b[2] = {};
  int32_t m_nChallengesUnlocked = 1;
  int32_t m_nSaveSlot = -1;
  int32_t m_nAutoSave = 0;
  std::string m_RankingName = "aaa";
  int32_t m_nRankingShown = 0, m_nRankingKind = 0;
  int32_t m_aKept11[3] = {};
  int32_t m_nKept12 = 0;
  // Extras.
  std::array<int16_t, 8> m_SaveTime{};  // year, month, day of week, day, hour, minute, second, ms
  std::vector<int32_t> m_StorySwitches = std::vector<int32_t>(kStorySwitches, 0);
  std::vector<cWorldRecord> m_Worlds;
  std::vector<cWorldProgressRecord> m_CurrentWorld = std::vector<cWorldProgressRecord>(1);
  std::vector<cChallengeEntryRecord> m_Challenges;
  std::vector<int32_t> m_Cleared = std::vector<int32_t>(kStageSwitches, 0);
  std::vector<int32_t> m_Values = std::vector<int32_t>(kValues, 0);

  // Not stored: what the running stage came from and the status kept for the next stage.
  int32_t m_nEntryAfterClear = -1;
  int32_t m_nEntryStageNumber = 0;
  struct sStoredStatus {
    bool valid = false;
    int32_t hp = 0, sp = 0, timer = 0;
  } m_Stored;

  void DefineFields(int version) override;
  // Lists brought to their fixed sizes and counts inside their ranges, one report line each.
  bool AfterRead(cRecordReader& in, bool ok) override;

  cWorldProgressRecord& Map() { return m_CurrentWorld.front(); }
  const cWorldProgressRecord& Map() const { return m_CurrentWorld.front(); }
};

// Reads a saved play state into `out` only when the whole file reads: a file that is
// missing, damaged, or of a version above 772 leaves `out` unchanged (false, `damaged`
// set when the file was there).
bool LoadPlayStateFile(const std::filesystem::path& file, cPlayState& out, bool* damaged = nullptr);
// Written whole or not at all; false when it could not be written.
bool SavePlayStateFile(const std::filesystem::path& file, cPlayState& state);

// The story save slots: "story/StoryNN.dat" of the player's folder, NN = 01 to 99.
constexpr int kSaveSlots = 99;
std::filesystem::path SaveSlotPath(const std::filesystem::path& userDataDir, int slot);
struct sSlotInfo {
  bool exists = false;
  bool damaged = false;
  std::array<int16_t, 8> time{};
};
std::vector<sSlotInfo> ScanSaveSlots(const std::filesystem::path& userDataDir);
