/*
 * Works out a finished stage's ranking result and draws ranking tables. cStageRanking::Begin loads
 * the ranking file, takes the run's values and finds, per kind, whether it is shown and where it
 * would place. Register then inserts the typed name into each kind that found a place and saves
 * the file, and DrawSummary shows the values with new-record marks. The free functions choose the
 * kinds a mode ranks and draw one kind's table, for the menu too.
 */
#include "scenes/ranking_result.h"

#include <algorithm>

#include "base/report.h"
#include "base/text_codec.h"
#include "data/paths.h"
#include "data/project.h"
#include "data/system_data.h"
#include "graphics/font.h"
#include "graphics/surface.h"
#include "graphics/system_images.h"
#include "scenes/mode_flow.h"
#include "scenes/name_entry.h"
#include "scenes/stage_play.h"

namespace {
// System sound numbers, played on a failed save and on registering.
constexpr int kSoundRefused = 3;
constexpr int kSoundRegistered = 16;
// The kinds' labels: system message texts 5 to 9.
constexpr int kLabelText = 5;
}  // namespace

// Each value is held to the tables' range. Clear time is frames times 100 / 60, so 90 frames give
// 150, capped at 599999. Without a player, HP and SP stay 0.
std::array<int32_t, kRankingKinds> cStageRanking::RunValues(const cStagePlay& play) {
  std::array<int32_t, kRankingKinds> v{};
  const cStageWorld& w = play.m_World;
  v[RANK_SCORE] = std::clamp(w.m_nScore, 0, 999999);
  v[RANK_TIME_LEFT] = static_cast<int32_t>(std::clamp<int64_t>(play.m_nTimeBonus, 0, 999999));
  v[RANK_CLEAR_TIME] = static_cast<int32_t>(std::min<int64_t>(w.m_nFrame * 100 / 60, 599999));
  if (const cPlayerChara* p = w.Player()) {
    v[RANK_HP_LEFT] = std::clamp(p->m_nHp, 0, 999999);
    v[RANK_SP_LEFT] = std::clamp(p->m_nSp, 0, 999999);
  }
  return v;
}

void cStageRanking::Begin(const std::filesystem::path& file, const cStagePlay& play,
                          const std::vector<uint8_t>& modeKinds, const std::vector<int32_t>& stageFlags,
                          bool givenAtStart) {
  m_File = file;
  LoadRankingFile(file, m_Set);
  m_aValues = RunValues(play);
  m_bRegistered = false;
  m_Note.clear();
  // A missing flag counts as 0. A kind competes for a place only when the mode shows it, so one
  // shown through `givenAtStart` alone never makes a new record. Place -1 means no place.
  for (int k = 0; k < kRankingKinds; ++k) {
    const size_t i = static_cast<size_t>(k);
    const bool stageTakesPart = i < stageFlags.size() && stageFlags[i] != 0;
    const bool modeShows = i < modeKinds.size() && modeKinds[i] != 0;
    m_aShown[i] = stageTakesPart && (modeShows || givenAtStart);
    m_aPlaces[i] = stageTakesPart && modeShows ? FindRankPosition(m_Set.m_aTables[i], m_aValues[i]) : -1;
  }
}

bool cStageRanking::NewRecord() const {
  return std::any_of(m_aPlaces.begin(), m_aPlaces.end(), [](int p) { return p >= 0; });
}

// The registered mark is set before saving, so after a failed save a further call also returns
// false; the note carries the message for the screen.
bool cStageRanking::Register(const std::string& name) {
  if (m_bRegistered || !NewRecord()) return false;
  PlaySystemSound(kSoundRegistered);
  for (int k = 0; k < kRankingKinds; ++k)
    if (m_aPlaces[static_cast<size_t>(k)] >= 0)
      InsertRankEntry(m_Set.m_aTables[static_cast<size_t>(k)], name, m_aValues[static_cast<size_t>(k)]);
  m_bRegistered = true;
  // A mode without ranking files (a replay) keeps the entry on the screen only.
  if (m_File.empty()) return true;
  if (!SaveRankingFile(m_File, m_Set)) {
    PlaySystemSound(kSoundRefused);
    m_Note = Utf8ToSjis("ランキングを保存できませんでした");
    WriteReport("ランキング %s を保存できませんでした", m_File.string().c_str());
    return false;
  }
  return true;
}

void cStageRanking::DrawSummary(int x, int y) const {
  Font* font = GameFont(FONT_16);
  if (!font || !DDIsInitialised()) return;
  DDSURFACEDATA* back = DDGetBackBuffer();
  // Width in 16-dot cells: label characters, digits and 3 more, with clear time reckoned 8 wide. A
  // 4-character label and 6 digits give 13 cells, 208 dots.
  int rows = 0, labelChars = 1, digits = 1;
  for (int k = 0; k < kRankingKinds; ++k) {
    if (!m_aShown[static_cast<size_t>(k)]) continue;
    ++rows;
    labelChars = std::max(labelChars, static_cast<int>(SjisCharCount(SystemData().Message(kLabelText + k))));
    digits = std::max(digits, k == RANK_CLEAR_TIME ? 8 : static_cast<int>(std::to_string(m_aValues[static_cast<size_t>(k)]).size()));
  }
  if (rows == 0) return;
  DrawWindowFrame(back, x, y, (digits + labelChars + 3) * 16, 16 * rows, &SystemSurface(SI_WINDOW), 0, 0);
  int row = 0, mark = 0;
  for (int k = 0; k < kRankingKinds; ++k) {
    const size_t i = static_cast<size_t>(k);
    if (!m_aShown[i]) continue;
    const int ry = y + 16 * row++;
    DrawString(*font, back, x + 16, ry, SystemData().Message(kLabelText + k));
    const std::string value = k == RANK_CLEAR_TIME ? FormatClearTime(m_aValues[i]) : std::to_string(m_aValues[i]);
    DrawString(*font, back, x + 32 + 16 * labelChars, ry, value);
  }
  // The new-record marks, one per kind that found a place, stacked from the top row.
  for (int k = 0; k < kRankingKinds; ++k) {
    if (m_aPlaces[static_cast<size_t>(k)] < 0) continue;
    if (SystemSurface(SI_ACCESSORY).Valid())
      DDBlt(back, x, y + 16 * mark, 16, 16, &SystemSurface(SI_ACCESSORY), 16, 48, 1);
    ++mark;
  }
}

void DrawRankingTable(const cRankingTable& table, int x, int y, int kind, int highlight, int kindsOn) {
  Font* font = GameFont(FONT_16);
  if (!font || !DDIsInitialised()) return;
  DDSURFACEDATA* back = DDGetBackBuffer();
  DrawWindowFrame(back, x + 1, y + 1, 270, 350, &SystemSurface(SI_WINDOW), 0, 0);
  // The 16-dot font may centre its glyphs in their cells (the system data's switch); the
  // names, and the English heading, are drawn with it off so they read as typed.
  const bool centred = font->bCenter;
  const std::string& label = SystemData().Message(kLabelText + kind);
  if (EnglishTexts()) {
    font->bCenter = false;
    DrawString(*font, back, x, y, "Ranking     " + label);
    font->bCenter = centred;
  } else {
    DrawString(*font, back, x, y, Utf8ToSjis("ランキング    ") + label);
  }
  const auto digitsOf = [](int32_t v) { return static_cast<int>(std::to_string(v).size()); };
  // Values are right-aligned to the first entry's digit count: with 12345 on top, an entry of 99
  // starts at cell 5 - 2 + 9 = 12.
  const int d0 = table.m_aEntries.empty() ? 1 : digitsOf(table.m_aEntries[0].m_nValue);
  for (size_t i = 0; i < table.m_aEntries.size(); ++i) {
    const cRankingEntry& e = table.m_aEntries[i];
    if (!e.m_bUsed) continue;
    // An unused slot leaves its row blank; row 0 is the heading.
    const int ry = y + 16 * (static_cast<int>(i) + 1);
    DrawString(*font, back, x + 16, ry, std::to_string(i + 1));
    font->bCenter = false;
    DrawString(*font, back, x + 64, ry, e.m_strName);
    font->bCenter = centred;
    if (kind == RANK_CLEAR_TIME) DrawString(*font, back, x + 144, ry, FormatClearTime(e.m_nValue));
    else DrawString(*font, back, x + (d0 - digitsOf(e.m_nValue) + 9) * 16, ry, std::to_string(e.m_nValue));
  }
  // The hint appears only when the mode ranks more than one kind, centred on x + 136 at 8 dots per
  // character.
  if (kindsOn > 1) {
    const std::string& hint = SystemData().Message(25);
    DrawString(*font, back, x + 136 - 8 * static_cast<int>(SjisCharCount(hint)), y + 336, hint);
  }
  if (highlight >= 0 && SystemSurface(SI_ACCESSORY).Valid())
    DDBlt(back, x, y + 16 * highlight + 16, 16, 16, &SystemSurface(SI_ACCESSORY), 16, 48, 1);
}

// Empty when the index is out of range or the mode's ranking is off.
std::vector<uint8_t> ModeRankingKinds(int modeIndex) {
  const cSystemData& sys = SystemData();
  if (modeIndex < 0 || static_cast<size_t>(modeIndex) >= sys.m_Rankings.size()) return {};
  const auto& r = sys.m_Rankings[static_cast<size_t>(modeIndex)];
  return r.m_nOn ? r.m_Kinds : std::vector<uint8_t>{};
}

int CountRankingKinds(int modeIndex) {
  int n = 0;
  for (uint8_t k : ModeRankingKinds(modeIndex)) n += k != 0;
  return std::min(n, kRankingKinds);
}

// The ranking file is named after the newest revision of the stage when one is found, otherwise
// after the path as given. The shared kind cursor is then passed to SelectRankingKind with the
// mode's kinds.
void LoadMenuRanking(int modeIndex, const std::string& stagePath, const int32_t naming[3], cRankingSet& out) {
  std::string resolved;
  if (stagePath.empty() || !FindNewestRevision(GameProject(), resolved, stagePath, kExtStage)) resolved = stagePath;
  LoadRankingFile(RankingFilePath(SaveFolder(), modeIndex, resolved, naming), out);
  SelectRankingKind(ModeRankingKinds(modeIndex), PlayState().m_nRankingKind, 0);
}

void DrawMenuRanking(const cRankingSet& set, int modeIndex, int x, int y) {
  // The cursor is the play state's, the same one the menu load sets, and it is clamped again
  // before it indexes the tables.
  int32_t& cursor = PlayState().m_nRankingKind;
  SelectRankingKind(ModeRankingKinds(modeIndex), cursor, 0);
  const int kind = std::clamp(cursor, 0, kRankingKinds - 1);
  if (static_cast<size_t>(kind) < set.m_aTables.size())
    DrawRankingTable(set.m_aTables[static_cast<size_t>(kind)], x, y, kind, -1, CountRankingKinds(modeIndex));
}
