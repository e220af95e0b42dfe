/*
 * Replay logs are kept as two run-length coded streams. AppendFrame builds them frame by frame,
 * and NextFrame plays them back by walking both streams in step with an index and position cursor
 * for each stream, which Rewind and AfterRead reset. The replay file wraps a stage, the log and,
 * from version 173, the play state. After those members it carries an optional tagged
 * carried-status block. The version word is checked before the record is loaded, and names for new
 * replays are chosen so that no existing file is reused.
 */
#include "data/replay_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/file_util.h"
#include "base/text_codec.h"
#include "data/paths.h"

namespace {
// "VSST": the carried status block after the play state.
constexpr int32_t kCarriedTag = 0x54535356;

// A word equal to the last entry lengthens that entry's run, and a run at the int32 maximum starts
// a new entry with the same value. Example: words 5, 5, 7 give values {5, 7} and runs {2, 1}.
void Append(std::vector<int16_t>& values, std::vector<int32_t>& runs, uint16_t word) {
  const auto v = static_cast<int16_t>(word);
  if (!values.empty() && values.back() == v && runs.size() == values.size() &&
      runs.back() < std::numeric_limits<int32_t>::max()) {
    ++runs.back();
    return;
  }
  values.push_back(v);
  runs.push_back(1);
}

// Gives the value at `index` and counts `pos` up within its run, moving to the next entry once pos
// reaches the run length. With runs {2, 1} the calls leave index/pos at 0/1, then 1/0, then 2/0,
// and the fourth call returns false.
bool Next(const std::vector<int16_t>& values, const std::vector<int32_t>& runs, int32_t& index, int32_t& pos,
          uint16_t& out) {
  const size_t n = std::min(values.size(), runs.size());
  if (index < 0 || static_cast<size_t>(index) >= n) return false;
  out = static_cast<uint16_t>(values[static_cast<size_t>(index)]);
  if (++pos >= runs[static_cast<size_t>(index)]) {
    pos = 0;
    ++index;
  }
  return true;
}

int64_t Total(const std::vector<int32_t>& runs) {
  int64_t t = 0;
  for (int32_t r : runs) t += std::max(0, r);
  return t;
}
}  // namespace

void cReplayLog::DefineFields(int version) {
  (void)version;
  AddI32("seed", &m_nSeed);
  AddI16Array("held", &m_HeldValues);
  AddI16Array("pressed", &m_PressedValues);
  AddI32Array("heldRuns", &m_HeldRuns);
  AddI32Array("pressedRuns", &m_PressedRuns);
}

bool cReplayLog::AfterRead(cRecordReader& in, bool ok) {
  // Rewinding comes first, so the cursors start fresh even when the read failed.
  Rewind();
  m_nPlayed = 0;
  if (!ok) return false;
  if (m_HeldValues.size() != m_HeldRuns.size() || m_PressedValues.size() != m_PressedRuns.size())
    return in.Fail("the replay's input values and run lengths do not match");
  // Runs of 0 or less are refused because Next still gives one frame for such a run while Total
  // counts it as none, so Frames() and playback would disagree.
  auto bad = [](int32_t r) { return r <= 0; };
  if (std::any_of(m_HeldRuns.begin(), m_HeldRuns.end(), bad) ||
      std::any_of(m_PressedRuns.begin(), m_PressedRuns.end(), bad))
    return in.Fail("the replay holds a run of no frames");
  return true;
}

void cReplayLog::AppendFrame(uint16_t dir, uint16_t buttons) {
  Append(m_HeldValues, m_HeldRuns, dir);
  Append(m_PressedValues, m_PressedRuns, buttons);
}

bool cReplayLog::NextFrame(uint16_t& dir, uint16_t& buttons) {
  // Both streams must still have a frame, or the shorter one has ended playback.
  const auto ended = [](const std::vector<int16_t>& v, const std::vector<int32_t>& r, int32_t i) {
    return i < 0 || static_cast<size_t>(i) >= std::min(v.size(), r.size());
  };
  // Both streams are checked before either advances, so they stay frame-aligned and neither moves
  // once playback has ended.
  if (ended(m_HeldValues, m_HeldRuns, m_nHeldIndex) || ended(m_PressedValues, m_PressedRuns, m_nPressedIndex))
    return false;
  Next(m_HeldValues, m_HeldRuns, m_nHeldIndex, m_nHeldPos, dir);
  Next(m_PressedValues, m_PressedRuns, m_nPressedIndex, m_nPressedPos, buttons);
  ++m_nPlayed;
  return true;
}

void cReplayLog::Reset() {
  Clear();
  m_HeldValues.clear();
  m_PressedValues.clear();
  m_HeldRuns.clear();
  m_PressedRuns.clear();
  Rewind();
  m_nPlayed = 0;
}

// Example: held runs {3, 2} and pressed runs {4} give min(5, 4) = 4 frames.
int64_t cReplayLog::Frames() const { return std::min(Total(m_HeldRuns), Total(m_PressedRuns)); }

void cReplayFile::DefineFields(int version) {
  AddRecord("stage", &m_Stage);
  AddRecord("log", &m_Log);
  if (version >= kReplayStateFrom) AddRecord("playState", &m_State);
}

bool cReplayFile::AfterRead(cRecordReader& in, bool ok) {
  m_bHasState = in.Version() >= kReplayStateFrom;
  m_Carried = {};
  m_bHasCarried = false;
  if (!ok) return false;
  int32_t tag = 0;
  // A block is taken only when its tag sits exactly at the cursor with all 20 bytes left. memcpy
  // returns its destination, which is never null, so the condition goes on to compare the tag. Any
  // other bytes after the record are left unread.
  if (in.Left() >= 20 && std::memcpy(&tag, in.Cursor(), 4) && tag == kCarriedTag) {
    int32_t v[5];
    in.ReadBytes(v, sizeof v);
    m_bHasCarried = true;
    m_Carried.valid = v[1] != 0;
    m_Carried.hp = v[2];
    m_Carried.sp = v[3];
    m_Carried.timer = v[4];
  }
  return true;
}

void cReplayFile::Write(cRecordWriter& out) {
  cDataRecord::Write(out);
  // The block is written when it was read or when a status is held, so a replay read without it is
  // written back without it.
  if (!m_bHasCarried && !m_Carried.valid) return;
  const int32_t v[5] = {kCarriedTag, m_Carried.valid ? 1 : 0, m_Carried.hp, m_Carried.sp, m_Carried.timer};
  out.WriteBytes(v, sizeof v);
}

std::shared_ptr<cReplayFile> ReadReplayBytes(std::string_view bytes, std::string& message) {
  if (bytes.size() >= 4) {
    int32_t version = 0;
    std::memcpy(&version, bytes.data(), 4);
    // The version word is checked before anything is loaded; a file of under 4 bytes is left to
    // LoadBytes to refuse.
    if (version > kProgramVersion || version < 1) {
      message = "replay of an unknown version " + std::to_string(version);
      return nullptr;
    }
  }
  auto replay = std::make_shared<cReplayFile>();
  cLoadStatus st;
  if (!replay->LoadBytes(bytes, &st)) {
    message = st.message.empty() ? "the replay is damaged" : st.message;
    return nullptr;
  }
  return replay;
}

std::shared_ptr<cReplayFile> ReadReplayFile(const std::filesystem::path& file, std::string& message) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) {
    message = "the file cannot be opened";
    return nullptr;
  }
  return ReadReplayBytes(bytes, message);
}

bool WriteReplayFile(const std::filesystem::path& file, cReplayFile& replay) {
  return WriteFileAtomically(file, replay.SaveBytes());
}

std::string ProposeReplayName(const std::filesystem::path& folder, const std::string& stagePath,
                              const int32_t naming[3]) {
  std::string name = StripFolder(stagePath);
  if (naming && naming[0] != 0) {
    char suffix[40];
    // Example: naming {1, 5, 2} gives the suffix "_c005_2", placed before the extension.
    std::snprintf(suffix, sizeof suffix, "_c%03d_%d", naming[1], naming[2]);
    const std::string ext = GetExtension(name);
    name = StripExtension(name) + suffix + (ext.empty() && name.find('.') == std::string::npos ? "" : "." + ext);
  }
  name = ReplaceExtension(name, kReplayExtension);
  const std::string stem = StripExtension(name);
  const auto exists = [&](const std::string& n) {
    std::error_code ec;
    // The names are Shift-JIS, so each one is converted to UTF-8 before the file system is asked;
    // an error counts as not existing.
    return std::filesystem::exists(folder / std::filesystem::path(SjisToUtf8(n)), ec);
  };
  const auto numbered = [&](int n, int digits) {
    char num[16];
    std::snprintf(num, sizeof num, "_%0*d.", digits, n);
    return stem + num + kReplayExtension;
  };
  // Two digits 0 to 8 each first (00 ... 88), as replays have always been numbered.
  for (int a = 0; a <= 8; ++a)
    for (int b = 0; b <= 8; ++b) {
      // b stays at 8 or below, so _10 follows _08, and _09, _19 and the like are never proposed.
      std::string n = numbered(a * 10 + b, 2);
      if (!exists(n)) return n;
    }
  // Then on with more digits, never an existing file.
  for (int n = 100; n < 100000000; ++n) {
    std::string candidate = numbered(n, 3);
    if (!exists(candidate)) return candidate;
  }
  return numbered(100000000, 3);
}

bool IsReplayFileName(const std::string& name) {
  std::string ext = GetExtension(name);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The extension is lowered first, so "RPL4_772" passes just as "rpl4_772" does.
  return ext.rfind(kReplayExtensionPrefix, 0) == 0;
}
