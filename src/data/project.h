#pragma once
// The project folder: the folders made at every start, the catalogue of file paths,
// the file-name conventions and the first-run copy of "default\" to "data\".
// Catalogue paths are Shift-JIS project paths (all ASCII here) with "\" separators;
// resolve them with ResolveProjectPath against the project folder.
#include <array>
#include <filesystem>
#include <functional>
#include <string>

// The catalogue: 48 paths, the game's own files first.
enum eCataloguePath {
  CAT_DATA_FOLDER, CAT_DEFAULT_FOLDER, CAT_SYSTEM, CAT_WORLD_MAP, CAT_COMMON_PALETTE,
  CAT_DB_ANIME_SET, CAT_DB_ANIME, CAT_DB_CHARA_BMP, CAT_DB_SWORD_TYPE, CAT_DB_EFFECT,
  CAT_DB_CHARA_EFFECT, CAT_DB_SCR_EFFECT, CAT_DB_PICTURE, CAT_DB_SOUND, CAT_DB_BGM,
  CAT_CHALLENGE_STAGE_PREFIX, CAT_STORY_SAVE_PREFIX, CAT_CHALLENGE_PROGRESS, CAT_OPTION,
  CAT_KEY_CONFIG, CAT_BOOT, CAT_WINDOW, CAT_RANKING_STORY, CAT_RANKING_CHALLENGE, CAT_RANKING_FREE,
  // The level editor's files, named but never opened by the game.
  CAT_EDITOR_FIRST,
  CAT_COUNT = 48
};
extern const std::array<const char*, CAT_COUNT> kCatalogue;
inline const char* CataloguePath(eCataloguePath p) { return kCatalogue[static_cast<size_t>(p)]; }

// File-name extensions (without the dot).
constexpr const char* kExtCommonPalette = "cplt4";
constexpr const char* kExtStage = "stg4";
constexpr const char* kExtStagePalette = "plt4";
constexpr const char* kExtRanking = "rkg";
constexpr const char* kExtReplay = "rpl4";

// The folders created at every start (project paths).
extern const std::array<const char*, 22> kProjectFolders;

// Creates the project folders below `root`; failures are ignored (a missing folder shows
// up later as a failed load or save).
void CreateProjectFolders(const std::filesystem::path& root);

// First run: succeeds at once when "data\" exists; otherwise, when "default\" exists and
// `agreeToCopy` says yes, copies it to "data\" (all or nothing). The data layer asks
// nobody: whoever calls decides how the player is asked.
bool EnsureDataFolder(const std::filesystem::path& root, const std::function<bool()>& agreeToCopy);

// Challenge stage n (1-based): "data\stg4\c%02d-1.stg4" (resolve its newest revision
// before loading).
std::string ChallengeStagePath(int n);
