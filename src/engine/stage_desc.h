#pragma once
// What the play engine reads from a stage model, gathered into plain values.
//
// The engine never walks the stored records while it runs: set-up copies the few
// fields each phase needs into these structures (and, for the map, into the grid
// cells), so the per-sub-step code touches compact data. `MakeStageDesc` in
// stage_setup.h fills them from a loaded stage.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The scripted parts of a stage (flows, item command lists), kept apart from the plain
// values and shared, not copied, between the stage's attempts (stage_setup.h).
struct sStageScripts;

// One deletion area (left, right, top, bottom checks and their distances in blocks).
struct sDeleteArea {
  std::array<int, 4> on{};    // left, right, top, bottom
  std::array<int, 4> dist{};  // blocks beyond the screen edge
  bool Armed() const { return on[0] || on[1] || on[2] || on[3]; }
};

// The block fields the engine uses; one per placed block (and per map cell).
struct sBlockInfo {
  int x = 0, y = 0;        // map cell
  int graphic = 0;         // 0: no graphic, never solid
  int solid = 0;           // 0 passable, 1 solid, 2 deadly to the player
  int passFaction = 255;   // faction that passes; 255 nobody
  int effect = 0;          // 0 none, 1 jump, 2 no jump, 3 speed, 4 push left, 5 push right
  int effectValue = 0;
  int cmdKind = 0;         // touch command (0 none)
  int cmdNumber = 0;
  bool hasConditions = false;
  int defIndex = -1;       // index of the placed block in the stage model
  // Drawing only.
  int layer = 0;           // 0 behind the objects, 1 in front
  bool hidden = false;     // solid but not drawn
  int markOn = 0, mark = 0;  // mark cell drawn over the block when markOn is 1
};

// The character fields the engine uses; one per placed character.
struct sCharaInfo {
  int x = 0, y = 0;        // map cell
  int carriedItem = -1;    // trailing number: placed-item index or -1
  int facing = 0;          // 0 left, 1 right
  int graphic = 0;
  int side = 1;            // 0 player, 1 computer
  int playerNumber = 0;
  int faction = 1;
  int charaId = 0;
  int flying = 0;          // 0 standing, 1 pass blocks, 2 collide, 3 die on blocks
  int commandFacing = 1;
  int invulnerable = 0;
  int blockChara = 0;
  int size = 1;            // giant multiplier t
  int syncScroll = 0;
  int maxHp = 10;
  int maxSp = 0;
  int stop = 10;
  int hitRange = 0;
  int power = 0;
  int impact = 0;          // signed byte
  int defence = 0;
  int impactResist = 0;
  int score = 0;
  int signalSwitch = 0;
  int signal = 0;
  int activationRange = 0;
  int keepMoving = 0;
  int condMode = 0;
  int condOnce = 0;
  bool hasConditions = false;
  int defIndex = -1;       // index of the placed character in the stage model
  // Drawing only.
  int z = 3;               // drawing pass 0..7 when the stage draws in Z passes
  int invisible = 0;
  int patternOffset = 0;
  int markOn = 0, mark = 0;
  int sightShape = 0;      // 0 whole screen, 1/2 circle around/ahead, 3/4 square around/ahead
  int sight = 0;           // sight range in half blocks
};

struct sItemInfo {
  int x = 0, y = 0;
  int graphic = 0;
  int pickupMode = 0;
  int condMode = 0;  // appearance conditions: 0 all hold, 1 any holds
  bool hasConditions = false;
  int defIndex = -1;
  int z = 6;  // drawing pass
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

  // Index of the player among `charas` (first player-side character with a graphic), -1 none.
  int FindPlayer() const {
    for (size_t i = 0; i < charas.size(); ++i)
      if (charas[i].side == 0 && charas[i].graphic != 0) return static_cast<int>(i);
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
