/*
 * Reads and writes the player's option and boot files and keeps the one process-wide option
 * record. Each load reads into a fresh record and copies it over the live one only after the whole
 * file has read, so a missing or damaged file leaves the current values. Options are clamped on
 * that fresh record first, so the live record never holds an out-of-range value from disk.
 */
#include "data/player_files.h"

#include <algorithm>

#include "base/report.h"
#include "base/text_codec.h"

namespace fs = std::filesystem;

namespace {
bool LoadIfThere(cDataRecord& rec, const fs::path& file) {
  std::error_code ec;
  // A missing file is not reported; the caller simply keeps its defaults.
  if (!fs::is_regular_file(file, ec)) return false;
  cLoadStatus st;
  if (rec.LoadFile(file, &st)) return true;
  WriteReportText(file.filename().string() + " is damaged; its defaults apply" +
                  (st.message.empty() ? std::string() : ": " + st.message));
  return false;
}

void ClampValue(const char* what, int32_t& v, int32_t lo, int32_t hi) {
  const int32_t c = std::clamp(v, lo, hi);
  if (c == v) return;
  // For example, a volume of 15 is reported as outside 0 to 10 and becomes 10.
  WriteReport("Option.dat: %s %d outside %d to %d, taken as %d", what, v, lo, hi, c);
  v = c;
}
}  // namespace

void cOptionData::DefineFields(int) {
  AddI32("tone", &m_nTone);
  AddI32("music", &m_nMusic);
  AddI32("volume", &m_nVolume);
  AddI32("rankingMode", &m_nRankingMode);
  AddString("name", &m_Name);
}

void cOptionData::Clamp() {
  ClampValue("colour tone", m_nTone, 0, kToneMax);
  ClampValue("music", m_nMusic, 0, 1);
  ClampValue("volume", m_nVolume, 0, kVolumeMax);
  ClampValue("ranking mode", m_nRankingMode, 0, kRankingModeMax);
  const std::string cut = CutSjisChars(m_Name, kNameChars);
  if (cut != m_Name) {
    WriteReportText("Option.dat: ranking name longer than 3 characters, cut to \"" + SjisToUtf8(cut) + "\"");
    m_Name = cut;
  }
}

bool cOptionData::Load(const fs::path& userDataDir) {
  cOptionData read;
  if (!LoadIfThere(read, userDataDir / "Option.dat")) return false;
  read.Clamp();
  CopyFrom(read);
  return true;
}

bool cOptionData::Save(const fs::path& userDataDir) {
  std::error_code ec;
  // Errors here are ignored; if the folder cannot be made, SaveFile fails and returns false.
  fs::create_directories(userDataDir, ec);
  return SaveFile(userDataDir / "Option.dat");
}

void cBootData::DefineFields(int) {
  AddI32("mode", &m_nMode);
  AddI32("noDialog", &m_nNoDialog);
}

bool cBootData::Load(const fs::path& userDataDir) {
  cBootData read;
  if (!LoadIfThere(read, userDataDir / "Boot.dat")) return false;
  CopyFrom(read);
  return true;
}

cOptionData& OptionData() {
  // Built on the first call, so it exists before any Load or Save touches it.
  static cOptionData options;
  return options;
}

std::string CutSjisChars(const std::string& sjis, int maxChars) {
  size_t i = 0;
  int chars = 0;
  while (i < sjis.size() && chars < maxChars) {
    const bool lead = IsSjisLead(static_cast<unsigned char>(sjis[i]));
    // With maxChars 3, the bytes 'a', a two-byte character, 'b', 'c' give 'a', the character and
    // 'b', which is four bytes.
    if (lead && i + 1 >= sjis.size()) break;  // half a character
    i += lead ? 2 : 1;
    ++chars;
  }
  return sjis.substr(0, i);
}
