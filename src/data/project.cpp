/*
 * Holds the catalogue of project file paths, creates the project's folder tree and performs the
 * first-run copy of the default folder into data. Both folder routines resolve names through
 * ResolveProjectPath, so an existing folder is found however it is spelt on disk. Neither stops on
 * a file-system error: folder creation skips what fails, and the copy reports the error and
 * removes its partial work.
 */
#include "data/project.h"

#include <system_error>

#include "data/paths.h"
#include "base/report.h"

namespace fs = std::filesystem;

// The order must match eCataloguePath, because CataloguePath indexes this array with the enum
// value.
const std::array<const char*, CAT_COUNT> kCatalogue = {
    "data\\", "default\\", "data\\System.dat", "data\\WorldMap.dat", "data\\CommonPalette.cplt4",
    "data\\database\\AnimeSet.dat", "data\\database\\Anime.dat", "data\\database\\Bmp_CharaExc.dat",
    "data\\database\\SwordType.dat", "data\\database\\Effect.dat", "data\\database\\CharaEffect.dat",
    "data\\database\\ScrEffect.dat", "data\\database\\Picture.dat", "data\\database\\Sound.dat",
    "data\\database\\Bgm.dat", "data\\stg4\\c", "user_data\\story\\Story", "user_data\\challenge\\Challenge.dat",
    "user_data\\Option.dat", "user_data\\KeyConfig.dat", "user_data\\Boot.dat", "user_data\\Window.dat",
    "user_data\\story\\", "user_data\\challenge\\", "user_data\\free\\",
    // The editor's.
    "data\\stg4\\old_ver\\", "data\\work\\", "e_data\\EditConfig.dat", "data\\PrjOption.dat", "data\\GValInfo.dat",
    "data\\stg4\\Default.stg4_***", "user_data\\", "default\\PrjOption.dat", "default\\CommonPalette.cplt4",
    "default\\GValInfo.dat", "default\\stg4\\Default.stg4_***", "default\\WorldMap.dat",
    "default\\database\\AnimeSet.dat", "default\\database\\Anime.dat", "default\\database\\Bmp_CharaExc.dat",
    "default\\database\\SwordType.dat", "default\\database\\Effect.dat", "default\\database\\CharaEffect.dat",
    "default\\database\\ScrEffect.dat", "default\\database\\Picture.dat", "default\\database\\Sound.dat",
    "default\\database\\Bgm.dat", "default\\System.dat"};
// Guards that order: the game's 25 entries come before the editor's.
static_assert(CAT_EDITOR_FIRST == 25);

// Each parent appears before its children, which CreateProjectFolders relies on.
const std::array<const char*, 22> kProjectFolders = {
    "user_data", "user_data\\story", "user_data\\challenge", "user_data\\free", "user_data\\rpl4", "data",
    "data\\database", "data\\stg4", "data\\stg4\\old_ver", "data\\work", "data\\plt4", "bmp", "bmp\\back",
    "bmp\\chara_sp", "bmp\\effect", "bmp\\picture", "bmp\\sword", "bmp\\convert", "bmp\\plt", "bmp\\hbt", "wave",
    "bgm"};

void CreateProjectFolders(const fs::path& root) {
  for (const char* folder : kProjectFolders) {
    if (ResolveProjectPath(root, folder)) continue;
    // The parent is made first in the list; match its spelling on disk.
    std::string p = folder;
    size_t cut = p.rfind('\\');
    fs::path parent = root;
    if (cut != std::string::npos) {
      // For "bmp\back" the parent "bmp" is resolved and "back" is made inside it; a parent that
      // could not be made makes its children be skipped.
      auto real = ResolveProjectPath(root, p.substr(0, cut));
      if (!real) continue;
      parent = *real;
    }
    std::error_code ec;
    fs::create_directory(parent / p.substr(cut == std::string::npos ? 0 : cut + 1), ec);
  }
}

bool EnsureDataFolder(const fs::path& root, const std::function<bool()>& agreeToCopy) {
  std::error_code ec;
  auto data = ResolveProjectPath(root, "data");
  // An existing data folder returns at once, before anyone is asked.
  if (data && fs::is_directory(*data, ec)) return true;
  auto defaults = ResolveProjectPath(root, "default");
  if (!defaults || !fs::is_directory(*defaults, ec)) return false;
  if (!agreeToCopy || !agreeToCopy()) return false;
  if (data) return false;  // "data" exists but is not a folder: nothing is overwritten
  // Copy into a temporary folder and rename it into place, so "data" either is a full
  // copy or does not exist. Links are copied as links, never followed out of the project.
  fs::path tmp = root / ".data.copying";
  // A folder left by an interrupted copy is cleared first; its error is dropped so only the copy
  // and the rename decide the result.
  fs::remove_all(tmp, ec);
  ec.clear();
  fs::copy(*defaults, tmp, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) fs::rename(tmp, root / "data", ec);
  if (ec) {
    WriteReportText("default -> data: " + ec.message());
    std::error_code ignored;
    fs::remove_all(tmp, ignored);
    return false;
  }
  return true;
}

// The number is padded to at least two digits: 7 gives "data\stg4\c07-1.stg4", and 123 gives
// "c123-1.stg4".
std::string ChallengeStagePath(int n) { return Format("%s%02d-1.%s", CataloguePath(CAT_CHALLENGE_STAGE_PREFIX), n, kExtStage); }
