#pragma once
// Replays: player 1's input of one run, and the file that keeps it with the stage and the
// play state the run started from ("user_data\rpl4\*.rpl4_772").
//
// What a frame stores. The log keeps two run-length coded streams of 16-bit words, one
// entry per frame in which the stage ran. Stream one ("held") is the input word's
// direction bits, stream two ("pressed") its button bits: the first two words of player
// 1's input record, which is exactly what replays written by the original runtime hold
// under those two names. Both are taken as final for the frame, after the player's
// input-ignore switches and the held-buttons rule, so playback needs neither; the
// direction number and the input histories are derived from the pair in playback as in
// live play (cStageScene::Frame records and plays back; cReplayLog::AppendFrame).
//
// File: int32 version, the stage in the stage file's layout (ending with 123456789), the
// log (base part: one binary member, the seed; then the held values, the pressed
// values, the held run lengths and the pressed run lengths, each an int32 count and the
// values), and from version 173 on the play state of the run's start. Files we record
// end with one more block, the status carried over from the stage before (a tag and four
// int32: held or not, HP, SP, timer), which readers that stop after the play state never
// see.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/data_record.h"
#include "data/play_state.h"
#include "data/stage_file.h"

// The first version whose replays hold the play state.
constexpr int32_t kReplayStateFrom = 173;
// The extension of the replays this program writes ("rpl4_772"), and the prefix every
// replay's extension starts with.
constexpr const char* kReplayExtension = "rpl4_772";
constexpr const char* kReplayExtensionPrefix = "rpl4_";

class cReplayLog : public cDataRecord {
 public:
  int32_t m_nSeed = 0;
  std::vector<int16_t> m_HeldValues, m_PressedValues;
  std::vector<int32_t> m_HeldRuns, m_PressedRuns;

  void DefineFields(int version) override;
  // Refuses streams whose value and run counts differ and runs of 0 frames or less.
  bool AfterRead(cRecordReader& in, bool ok) override;

  // One frame: `dir` into the held stream, `buttons` into the pressed stream. Equal
  // consecutive words share one entry.
  void AppendFrame(uint16_t dir, uint16_t buttons);
  // The next frame's words; false once either stream has ended (the shorter one ends
  // playback).
  bool NextFrame(uint16_t& dir, uint16_t& buttons);
  // Back to the first frame.
  void Rewind() {
    m_nHeldIndex = m_nHeldPos = m_nPressedIndex = m_nPressedPos = 0;
    m_nPlayed = 0;
  }
  // Empties both streams and the seed.
  void Reset();
  bool Empty() const { return m_HeldValues.empty(); }
  // Frames playback gives: the shorter stream's total.
  int64_t Frames() const;
  // Frames given so far.
  int64_t Played() const { return m_nPlayed; }

 private:
  int32_t m_nHeldIndex = 0, m_nHeldPos = 0, m_nPressedIndex = 0, m_nPressedPos = 0;
  int64_t m_nPlayed = 0;
};

// The status the stage before left for a stage that takes it over.
struct sCarriedStatus {
  bool valid = false;
  int32_t hp = 0, sp = 0, timer = 0;
};

class cReplayFile : public cDataRecord {
 public:
  cStage m_Stage;
  cReplayLog m_Log;
  cPlayState m_State;
  bool m_bHasState = true;  // false for files older than kReplayStateFrom
  sCarriedStatus m_Carried;
  // Whether the file holds the carried-status block: replays from elsewhere do not, and
  // playing them leaves the status the play state holds alone.
  bool m_bHasCarried = false;

  bool StoresBasePart() const override { return false; }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  void Write(cRecordWriter& out) override;
};

// Reads a replay file whole into a fresh record: null, with the reason in `message`,
// for a file that cannot be opened or is damaged (nothing the caller holds changes).
// Versions above this program's are refused; older ones read by their own layout.
std::shared_ptr<cReplayFile> ReadReplayFile(const std::filesystem::path& file, std::string& message);
std::shared_ptr<cReplayFile> ReadReplayBytes(std::string_view bytes, std::string& message);
// Written whole to a temporary file and renamed into place; false when it failed.
bool WriteReplayFile(const std::filesystem::path& file, cReplayFile& replay);

// The name a saved replay is proposed under, in `folder`: the stage's file name (the
// world-map entry's "_cNNN_N" inserted when its first naming value is not 0), the replay
// extension, and "_" with two digits 0 to 8 each (00, 01, ... 88) before it; after those,
// more digits (_100, ...), so an existing file is never the answer. Returns the file name
// only (Shift-JIS).
std::string ProposeReplayName(const std::filesystem::path& folder, const std::string& stagePath,
                              const int32_t naming[3]);
// True when a file name has a replay extension ("*.rpl4_*").
bool IsReplayFileName(const std::string& name);
