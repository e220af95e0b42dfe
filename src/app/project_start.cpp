/*
 * Loads a project's own data into the game's shared stores at start-up, and resolves the stage
 * path a command line names. LoadProjectData runs in a fixed order: it makes the data folder from
 * "default" when only that exists, optionally makes the project folders, loads the database and
 * builds its runtime tables, then loads the system data, the world map and the common palette. It
 * hands the palette to play only when every step succeeded. Any failure stops the sequence at once
 * and returns false after reporting.
 */
#include "app/project_start.h"

#include "app/first_run.h"
#include "base/report.h"
#include "data/database.h"
#include "data/object_defs.h"
#include "data/paths.h"
#include "data/project.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "engine/stage_setup.h"

namespace fs = std::filesystem;

namespace {
// Loads a record file when the project has it. False only for a file that is there
// and cannot be read.
bool LoadIfPresent(const fs::path& root, const char* projectPath, cDataRecord& rec) {
  // A path that does not resolve, or resolves to something other than a regular file, counts as
  // absent, so the record keeps whatever it already holds.
  auto file = ResolveProjectPath(root, projectPath);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) {
    WriteReport("%s: not in the project, its defaults apply", projectPath);
    return true;
  }
  cLoadStatus st;
  if (rec.LoadFile(*file, &st)) return true;
  // A load can fail without a status message; then nothing is added to the report here, and the
  // caller writes its own line.
  if (!st.message.empty()) WriteReportText(std::string(projectPath) + ": " + st.message);
  return false;
}
}  // namespace

cCommonPalette& ProjectCommonPalette() {
  // A function-local static, so every caller shares one palette, built on the first call.
  static cCommonPalette palette;
  return palette;
}

bool LoadProjectData(const fs::path& root, IPlatform* platform, bool makeFolders) {
  std::error_code ec;
  const bool hasData = ResolveProjectPath(root, "data").has_value();
  // The folder is made only when "data" is missing and "default" exists; with neither, loading
  // goes on with defaults.
  if (!hasData && ResolveProjectPath(root, "default")) {
    if (!EnsureDataFolderAsking(root, platform)) {
      ErrorBox("「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。");
      return false;
    }
  }
  if (makeFolders) CreateProjectFolders(root);
  // An empty database folder is treated like a missing one. Loading into a local means a failed
  // load leaves Database() unchanged.
  if (auto dbFolder = ResolveProjectPath(root, "data\\database"); dbFolder && !fs::is_empty(*dbFolder, ec)) {
    cDatabase loaded;
    if (!loaded.Load(root)) {
      WriteReport("データベースの読み込みに失敗…");
      ErrorBox("データベースの読み込みに失敗…");
      return false;
    }
    Database() = std::move(loaded);
  } else {
    WriteReport("data\\database: not in the project, the default lists apply");
  }
  // Runs in both branches, so the runtime tables come from either the loaded lists or the
  // defaults.
  Database().BuildRuntimeTables();
  {
    // Loaded into a local and copied only after success, so a damaged file never reaches
    // SystemData().
    cSystemData system;
    if (!LoadIfPresent(root, CataloguePath(CAT_SYSTEM), system)) {
      const std::string text = Format("%s の読み込みに失敗…", CataloguePath(CAT_SYSTEM));
      WriteReportText(text);
      ErrorBox(text);
      return false;
    }
    SystemData().CopyFrom(system);
  }
  // These two load straight into their shared records, and the loop stops at the first failure. If
  // the world map fails, the palette is not read.
  for (auto [path, rec] : {std::pair<const char*, cDataRecord*>{CataloguePath(CAT_WORLD_MAP), &WorldMap()},
                           {cCommonPalette::kPath, &ProjectCommonPalette()}}) {
    if (!LoadIfPresent(root, path, *rec)) {
      const std::string text = Format("%s のロードに失敗！", path);
      WriteReportText(text);
      ErrorBox(text);
      return false;
    }
  }
  UseCommonPaletteForPlay(&ProjectCommonPalette());
  return true;
}

std::string ResolveDirectPlayPath(const fs::path& root, const std::string& path) {
  std::string newest;
  // The newest revision wins over the plain path; with neither, the result is empty.
  if (FindNewestRevision(root, newest, path, kExtStage)) return newest;
  if (ResolveProjectPath(root, path)) return path;
  return {};
}
