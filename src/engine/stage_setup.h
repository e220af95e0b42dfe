#pragma once
// From a loaded stage model to what the play engine reads.
#include <array>
#include <string>
#include <vector>

#include "data/flow_records.h"
#include "engine/stage_desc.h"

// Definitions that summon commands copy and take-item commands run: one palette's
// blocks, characters (with their flows) and items (with their command lists).
struct sPaletteDefs {
  std::vector<sBlockInfo> blocks;
  std::vector<sCharaInfo> charas;
  std::vector<std::vector<cFlow>> charaFlows;
  std::vector<sItemInfo> items;
  std::vector<std::vector<cFlowCmd>> itemCmds;
};

// What the flows of a stage run on, by the placed object's index in the stage model.
struct sStageScripts {
  std::vector<std::vector<cFlow>> charaFlows;   // every placed character's flows
  std::vector<std::vector<cFlowCmd>> itemCmds;  // every placed item's command list
  std::vector<std::vector<cCond>> charaConds;   // appearance conditions
  std::vector<std::vector<cCond>> itemConds;
  std::vector<std::vector<cCond>> blockConds;         // every placed block's
  std::vector<std::vector<cFlowCmd>> paletteItemCmds; // the stage item palette's command lists
  // 0 the project's common palette, 1 the stage's palettes.
  std::array<sPaletteDefs, 2> palettes;

  const sPaletteDefs* Palette(int which) const {
    return which == 0 || which == 1 ? &palettes[static_cast<size_t>(which)] : nullptr;
  }

  const std::vector<cFlow>* FlowsOf(int defIndex) const {
    return defIndex >= 0 && static_cast<size_t>(defIndex) < charaFlows.size() ? &charaFlows[static_cast<size_t>(defIndex)]
                                                                               : nullptr;
  }
  const std::vector<cFlowCmd>* PaletteItemCmdsOf(int index) const {
    return index >= 0 && static_cast<size_t>(index) < paletteItemCmds.size()
               ? &paletteItemCmds[static_cast<size_t>(index)]
               : nullptr;
  }
  const std::vector<cFlowCmd>* ItemCmdsOf(int defIndex) const {
    return defIndex >= 0 && static_cast<size_t>(defIndex) < itemCmds.size() ? &itemCmds[static_cast<size_t>(defIndex)]
                                                                             : nullptr;
  }
};

class cStage;
class cCommonPalette;

// The common palette that stages loaded for play use (start-up sets it; none: empty).
void UseCommonPaletteForPlay(const cCommonPalette* palette);
// `common`: the common palette to copy (null: the one set for play, if any).
sStageDesc MakeStageDesc(const cStage& stage, const cCommonPalette* common = nullptr);
// Loads a stage file of a project for play (a project path such as "data\\stg4\\a.stg4_0",
// or a path inside the project folder). False with the reason in `error`; the stage
// file's own messages have been reported. With `closeOnDamage` off (a stage chosen in a
// menu) a damaged stage or one without a player is only reported: the caller refuses it.
bool LoadStageDesc(const std::string& projectDir, const std::string& stagePath, sStageDesc& out, std::string& error,
                   bool closeOnDamage = true);
