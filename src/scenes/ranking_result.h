#pragma once
// The ranking of the stage being played: loaded when its stage ends, the places the run
// finds, registering the run, and the run summary on the result screen.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/ranking.h"

class cStagePlay;

class cStageRanking {
 public:
  // The run's five values: score, seconds left, clear time in hundredths, HP and SP left.
  static std::array<int32_t, kRankingKinds> RunValues(const cStagePlay& play);
  // At the stage's end: loads the ranking file of the stage in this mode and finds the
  // run's place in each kind that both the mode's switches (`modeKinds`) and the stage's
  // ranking flags take part in. The summary shows every kind the stage takes part in
  // that the mode shows, or all of them for a stage given at start-up (`givenAtStart`:
  // its author tries it out and sees every value the stage ranks).
  void Begin(const std::filesystem::path& file, const cStagePlay& play, const std::vector<uint8_t>& modeKinds,
             const std::vector<int32_t>& stageFlags, bool givenAtStart = false);
  bool Shown(int kind) const { return m_aShown[static_cast<size_t>(kind)]; }
  bool NewRecord() const;
  bool Registered() const { return m_bRegistered; }
  int Place(int kind) const { return m_aPlaces[static_cast<size_t>(kind)]; }
  int32_t Value(int kind) const { return m_aValues[static_cast<size_t>(kind)]; }
  const cRankingSet& Set() const { return m_Set; }
  // Enters the run under `name` in every kind where it found a place, plays sound 16 and
  // writes the file. A write that fails plays sound 3 and leaves a note; the run counts
  // as registered either way (once only: Registered() tells). False when nothing was
  // registered or the file was not written.
  bool Register(const std::string& name);
  const std::string& Note() const { return m_Note; }
  // The result box at (x, y): each kind shown with its value, the new-record mark by
  // those that found a place.
  void DrawSummary(int x, int y) const;

 private:
  cRankingSet m_Set;
  std::filesystem::path m_File;
  std::array<int, kRankingKinds> m_aPlaces{-1, -1, -1, -1, -1};
  std::array<int32_t, kRankingKinds> m_aValues{};
  std::array<bool, kRankingKinds> m_aShown{};
  bool m_bRegistered = false;
  std::string m_Note;
};

// One ranking table in a window at (x, y): the heading with the kind's label, each used
// place's rank, name and value (values right-aligned on place 0's width; the clear time
// as text), the hint for switching kinds when `kindsOn` is above 1, and the new-record
// mark by place `highlight` (-1 none).
void DrawRankingTable(const cRankingTable& table, int x, int y, int kind, int highlight, int kindsOn);

// The kind switches of a mode's rankings (none when the mode keeps no ranking), and how
// many are on.
std::vector<uint8_t> ModeRankingKinds(int modeIndex);
int CountRankingKinds(int modeIndex);
// The ranking a menu shows for a stage (the world map's stage, the challenge under the
// cursor): the file the stage-play scene writes for that stage, whose path names the
// newest revision of the stage file, as the stage played will. Missing or damaged: new
// tables. The play state's kind cursor settles on a kind the mode shows.
void LoadMenuRanking(int modeIndex, const std::string& stagePath, const int32_t naming[3], cRankingSet& out);
// A menu's ranking table at (x, y) in the play state's kind (settled on a kind the mode
// shows first).
void DrawMenuRanking(const cRankingSet& set, int modeIndex, int x, int y);
