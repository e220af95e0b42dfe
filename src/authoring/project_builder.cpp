/*
 * Collects a project's data in memory and writes it out as project files. The Add methods append
 * named database entries and return their index; Stage keeps one stage per Shift-JIS path, and
 * StoryStage also adds a world-map entry numbered after the highest story stage so far. Write
 * makes the folders, then WriteData saves the system data, palette, world map and database lists
 * below "data" (and "default" when asked), then each stage follows, stopping at the first file
 * that fails. Limits is applied to the palette just before it is saved.
 */
#include "authoring/project_builder.h"

#include <algorithm>
#include <system_error>

#include "data/database_limits.h"
#include "data/project.h"
#include "base/text_codec.h"
#include "authoring/stage_builder.h"

cProjectBuilder::cProjectBuilder() = default;

namespace {
// Converts name and file from UTF-8 to Shift-JIS, appends the entry and returns its index, so the
// first entry added to a list is 0.
template <class T>
int AddMedia(std::vector<T>& list, std::string_view name, std::string_view file) {
  T& e = list.emplace_back();
  e.m_Name = Utf8ToSjis(name);
  e.m_File = Utf8ToSjis(file);
  return static_cast<int>(list.size() - 1);
}

// The same project path below another top folder: "data\x" -> "default\x".
std::string InFolder(const std::string& dataPath, const std::string& folder) {
  const std::string data = "data\\";
  // A path not starting with "data\" comes back unchanged; "data\stg4\a" with "default" gives
  // "default\stg4\a".
  return dataPath.compare(0, data.size(), data) == 0 ? folder + "\\" + dataPath.substr(data.size()) : dataPath;
}

template <class T>
bool WriteList(const std::filesystem::path& root, const std::string& path, const std::vector<T>& list) {
  // The list is assigned into the record-list file before saving, so the builder's own list is
  // untouched.
  cRecordListFile<T> file;
  file.m_List = list;
  return WriteProjectFile(root, path, file);
}
}  // namespace

int cProjectBuilder::AddSound(std::string_view name, std::string_view file) {
  return AddMedia(m_Database.m_Sounds, name, file);
}
int cProjectBuilder::AddBgm(std::string_view name, std::string_view file) {
  return AddMedia(m_Database.m_Bgms, name, file);
}
int cProjectBuilder::AddPicture(std::string_view name, std::string_view file) {
  return AddMedia(m_Database.m_Pictures, name, file);
}

cProjectBuilder& cProjectBuilder::Stage(std::string_view projectPath, const cStage& stage) {
  std::string path = Utf8ToSjis(projectPath);
  // Linear search: a stage at a path already held is overwritten in place and keeps its first
  // position in write order.
  for (auto& [p, s] : m_Stages)
    if (p == path) {
      s = stage;
      return *this;
    }
  m_Stages.emplace_back(std::move(path), stage);
  return *this;
}

cProjectBuilder& cProjectBuilder::Stage(std::string_view projectPath, const cStageBuilder& builder) {
  return Stage(projectPath, builder.Build());
}

cWorldStageRecord& cProjectBuilder::StoryStage(int x, int y, std::string_view projectPath, const cStage& stage) {
  Stage(projectPath, stage);
  // The next number is one more than the largest among kind-0 entries of every event cell; with
  // none yet, the first story stage gets 1. Entries of other kinds are not counted.
  int32_t last = 0;
  for (const cWorldEventRecord& e : m_WorldMap.m_Events)
    for (const cWorldStageRecord& s : e.m_Stages)
      if (s.m_nKind == 0) last = std::max(last, s.m_nStageNumber);
  cWorldStageRecord& entry = m_WorldMap.EventCell(x, y).m_Stages.emplace_back();
  entry.m_nStageNumber = last + 1;
  entry.m_Name = stage.m_Header.m_Name;
  entry.m_Path = Utf8ToSjis(projectPath);
  return entry;
}

cWorldStageRecord& cProjectBuilder::StoryStage(int x, int y, std::string_view projectPath,
                                               const cStageBuilder& builder) {
  return StoryStage(x, y, projectPath, builder.Build());
}

cDefLimits cProjectBuilder::Limits() const {
  // Database list sizes come straight from the database; only the common palette counts are raised
  // below.
  cDefLimits l = DatabaseLimits(m_Database);
  // The palette is filled to two entries of each kind when it is written.
  l.commonBlocks = static_cast<int>(std::max<size_t>(m_Palette.m_Blocks.size(), 2));
  l.commonCharas = static_cast<int>(std::max<size_t>(m_Palette.m_Charas.size(), 2));
  l.commonItems = static_cast<int>(std::max<size_t>(m_Palette.m_Items.size(), 2));
  return l;
}

bool cProjectBuilder::WriteData(const std::filesystem::path& root, const std::string& folder, std::string* failed) {
  // Hands the failing path to the caller when asked and returns false, so it can end a || chain.
  auto fail = [&](const std::string& path) {
    if (failed) *failed = path;
    return false;
  };
  auto write = [&](eCataloguePath which, cDataRecord& rec) {
    const std::string path = InFolder(CataloguePath(which), folder);
    return WriteProjectFile(root, path, rec) || fail(path);
  };
  // Files go out in a fixed order and the first failure stops the rest; files already written stay
  // on disk.
  if (!write(CAT_SYSTEM, m_System)) return false;
  // Written as the game reads it: references checked against this project's lists.
  m_Palette.SetLimits(Limits());
  if (!write(CAT_COMMON_PALETTE, m_Palette)) return false;
  if (!write(CAT_WORLD_MAP, m_WorldMap)) return false;
  const cDatabase& d = m_Database;
  // Generic lambda, so each database list type gets its own WriteList instantiation.
  auto list = [&](int which, const auto& entries) {
    const std::string path = InFolder(DatabasePath(which), folder);
    return WriteList(root, path, entries) || fail(path);
  };
  // && stops at the first list that fails, which fail has already named.
  if (!(list(DB_ANIME_SET, d.m_AnimeSets) && list(DB_ANIME, d.m_Animes) && list(DB_CHARA_BMP, d.m_CharaBmps) &&
        list(DB_SWORD_TYPE, d.m_SwordTypes) && list(DB_EFFECT, d.m_Effects) &&
        list(DB_CHARA_EFFECT, d.m_CharaEffects) && list(DB_SCR_EFFECT, d.m_ScrEffects) &&
        list(DB_PICTURE, d.m_Pictures) && list(DB_SOUND, d.m_Sounds) && list(DB_BGM, d.m_Bgms)))
    return false;
  return true;
}

bool cProjectBuilder::Write(const std::filesystem::path& root, bool withDefaults, std::string* failed) {
  // A failure to make root is ignored here; it shows up as a failed file write below.
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  CreateProjectFolders(root);
  if (!WriteData(root, "data", failed)) return false;
  // The default copy is written after "data", so a failure there leaves the data folder complete.
  if (withDefaults && !WriteData(root, "default", failed)) return false;
  for (auto& [path, stage] : m_Stages) {
    // Each stage goes to its own path and, with defaults, also to its "default" twin; a path
    // outside "data\" gets only one copy.
    std::vector<std::string> copies{path};
    if (withDefaults) {
      std::string copy = InFolder(path, "default");
      if (copy != path) copies.push_back(std::move(copy));
    }
    for (const std::string& p : copies)
      if (!WriteProjectFile(root, p, stage)) {
        // Stage paths are held in Shift-JIS, so the failing one is converted back to UTF-8 for the
        // caller.
        if (failed) *failed = SjisToUtf8(p);
        return false;
      }
  }
  return true;
}
