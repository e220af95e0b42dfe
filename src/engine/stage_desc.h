#pragma once
// What the play engine reads from a stage model, gathered into plain values.
//
// The engine never walks the stored records while it runs: set-up copies each placed
// object's plain values (without names, rows and scripts) into these structures (and,
// for the map, into the grid cells), so the per-sub-step code touches compact data.
// `MakeStageDesc` in stage_setup.h fills them from a loaded stage.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/object_values.h"

// The scripted parts of a stage (flows, item command lists), kept apart from the plain
// values and shared, not copied, between the stage's attempts (stage_setup.h).
struct sStageScripts;
class cStage;

// One deletion area (left, right, top, bottom checks and their distances in blocks).
struct sDeleteArea {
  std::array<int, 4> on{};    // left, right, top, bottom
  std::array<int, 4> dist{};  // blocks beyond the screen edge
  bool Armed() const { return on[0] || on[1] || on[2] || on[3]; }
};

// A placed object as the engine reads it: the definition's plain values under their
// stored names (data/object_values.h), copied from the definition as a whole, and what
// set-up adds. A stored value the engine needs is used by its stored name; nothing here
// names it again.
struct sBlockInfo : sBlockValues {
  using tValues = sBlockValues;
  bool hasConditions = false;
  int defIndex = -1;  // index of the placed block in the stage model
};

struct sCharaInfo : sCharaValues {
  using tValues = sCharaValues;
  // A character made in code carries no item unless it is given one (set-up from a
  // stage copies the stored number over this).
  sCharaInfo() { m_nPlacement = -1; }
  bool hasConditions = false;
  int defIndex = -1;  // index of the placed character in the stage model
};

struct sItemInfo : sItemValues {
  using tValues = sItemValues;
  bool hasConditions = false;
  int defIndex = -1;  // index of the placed item in the stage model
};

// One background layer of the stage.
struct sBackgroundInfo {
  int shown = 0;
  int fill = 0, fillColour = 0;  // a plain fill instead of the picture
  int layer = 0;                 // 0 behind the map, 1 in front of the objects
  double rateX = 1, rateY = 1;   // parallax rate, or the self-scroll speed
  int selfScrollX = 0, selfScrollY = 0;
  std::string picture;           // Shift-JIS project path
};

// A box size pair of the header: width, height, bottom-aligned flag.
struct sBoxSize {
  int w = 16, h = 24;
  int bottom = 1;
};

struct sStageDesc {
  std::string name;
  int width = 20, height = 15;  // map in blocks
  int widthDots = 640, heightDots = 480;
  std::array<int, 4> limitOn{};   // left, right, top, bottom enabled
  std::array<int, 4> limit{};     // blocks
  int timeLimitOn = 0, timeLimit = 0, timeWarning = 0;
  std::array<int, 2> autoScrollOn{};
  std::array<int, 2> autoScrollSpeed{};  // tenths of a dot per frame
  double gravity = 1.0;
  int hitLevel = 1;
  int shotHitPasses = 0;
  int music = 0, musicOption = 1, musicKeep = 0;
  int showStatus = 1, noResult = 0, banner = 0, banner2 = 0, clearPicture = 0, gameOverPicture = 0;
  int takeOverStatus = 0, storeStatus = 0;
  sBoxSize playerStand{16, 24, 1}, playerFly{16, 16, 0};
  sBoxSize comStand{16, 30, 1}, comFly{16, 30, 1};
  int itemW = 16, itemH = 16;
  int playerShotW = 8, playerShotH = 8, comShotW = 8, comShotH = 8;
  int onScreenHits = 0;
  // Contact boxes: character-contact (standing, flying), shot-contact, the player's
  // item-contact box; and the frames of the body-attack cool-down and of invincibility
  // after damage, for the player and for computer characters.
  sBoxSize playerChara{24, 24, 0}, playerCharaFly{24, 24, 0};
  sBoxSize comChara{24, 30, 0}, comCharaFly{24, 30, 0};
  int playerShotContactW = 16, playerShotContactH = 24, comShotContactW = 24, comShotContactH = 30;
  int playerItemW = 24, playerItemH = 24;
  int playerBodyInterval = 30, playerInvincible = 60, comBodyInterval = 30, comInvincible = 10;
  std::array<sDeleteArea, 5> deleteAreas{};  // characters, block characters, items, player shots, com shots
  int stageVarCount = 0;
  // Drawing.
  int zLayers = 0;                // objects drawn in eight passes by their Z
  std::array<int, 4> boxShow{};   // player's boxes: block, chara, shot, item; 0 off, 1 filled, 2 frame
  std::array<int, 4> boxColour{};
  std::vector<sBackgroundInfo> backgrounds;

  std::vector<sBlockInfo> blocks;
  std::vector<sCharaInfo> charas;
  std::vector<sItemInfo> items;
  std::shared_ptr<const sStageScripts> scripts;  // null: no flows (stages made in code)
  // The stage model as loaded, which a saved replay carries; null for stages made in code.
  std::shared_ptr<const cStage> model;

  // Index of the player among `charas` (first player-side character with a graphic), -1 none.
  int FindPlayer() const {
    for (size_t i = 0; i < charas.size(); ++i)
      if (charas[i].m_nSide == 0 && charas[i].m_nGraphic != 0) return static_cast<int>(i);
    return -1;
  }
};

// Sub-step values derived from the hit-check level.
struct sSubSteps {
  int S = 1;            // sub-steps per frame
  double vmaxFrame = 6; // speed limit per frame
  double vmax = 6;      // per sub-step
  double g = 1;         // gravity per sub-step
  int airborneSteps = 8;
};
sSubSteps DeriveSubSteps(int hitLevel, double gravity);
