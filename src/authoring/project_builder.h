#pragma once
// A whole project made in code: the system data, the ten databases, the common palette,
// the world map and any number of stages, written out as a real project folder. Tests
// make their projects with it, and so can the tools and the demo game.
//
//   cProjectBuilder p;
//   p.System().m_Title = Utf8ToSjis("テスト");
//   int jingle = p.AddSound("ジングル", "wave\\jingle.wav");
//   p.CommonPalette().m_Blocks.push_back(BlockDefOf(3));
//   p.Stage("data\\stg4\\s.stg4_000", stageBuilder);
//   p.Write(dir);
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "data/object_defs.h"
#include "data/stage_file.h"

class cStageBuilder;

class cProjectBuilder {
 public:
  cProjectBuilder();  // every file with its defaults, no stage

  cSystemData& System() { return m_System; }
  cDatabase& Database() { return m_Database; }
  cCommonPalette& CommonPalette() { return m_Palette; }
  cWorldMap& WorldMap() { return m_WorldMap; }

  // Database entries by name and project file path (UTF-8); each returns the new index.
  int AddSound(std::string_view name, std::string_view file);
  int AddBgm(std::string_view name, std::string_view file);
  int AddPicture(std::string_view name, std::string_view file);

  // A stage at a project path such as "data\\stg4\\s.stg4_000" (UTF-8); a second stage
  // at the same path replaces the first.
  cProjectBuilder& Stage(std::string_view projectPath, const cStage& stage);
  cProjectBuilder& Stage(std::string_view projectPath, const cStageBuilder& builder);
  const std::vector<std::pair<std::string, cStage>>& Stages() const { return m_Stages; }

  // A stage of the story: the stage as Stage() adds it, and an entry that plays it in the
  // world map's event cell at (x, y), made when missing. The entry is named after the
  // stage, holds its path and takes the next free stage number (1, 2, ...); everything
  // else (conditions, after-clear action) is left to the caller. The reference holds
  // until the world map's events change.
  cWorldStageRecord& StoryStage(int x, int y, std::string_view projectPath, const cStage& stage);
  cWorldStageRecord& StoryStage(int x, int y, std::string_view projectPath, const cStageBuilder& builder);

  // The list sizes that definitions are checked against when this project is played.
  cDefLimits Limits() const;

  // Makes the project folders below `root` and writes every file (each saved whole or
  // not at all). With `withDefaults`, "default\" gets the same data files and the stages
  // kept below "data\", as a project that ships its defaults has: a first run that copies
  // "default\" to "data\" then finds every stage its world map names. False when a file
  // could not be written; `failed` then names it.
  bool Write(const std::filesystem::path& root, bool withDefaults = false, std::string* failed = nullptr);

 private:
  bool WriteData(const std::filesystem::path& root, const std::string& folder, std::string* failed);
  cSystemData m_System;
  cDatabase m_Database;
  cCommonPalette m_Palette;
  cWorldMap m_WorldMap;
  std::vector<std::pair<std::string, cStage>> m_Stages;  // Shift-JIS path, stage
};
