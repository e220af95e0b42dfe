#pragma once
// The plain values of a placed object's definition: everything of a block, character or
// item entry that is a number, without its name, switch row, conditions or scripts.
//
// The definition records (object_defs.h) hold these as a base and register them member
// by member, and the play engine's description of a placed object (engine/stage_desc.h)
// holds the same base: a stored value reaches the engine under its stored name, copied
// as a whole, with no list of fields to keep in step. Members are in stored order (the
// order DefineFields registers them), starting after the shared head's name.
#include <cstdint>

struct sBlockValues {
  uint8_t m_nCondMode = 0;  // 0 all conditions, 1 at least one
  uint8_t m_nCondOnce = 0;
  int16_t m_nGraphic = 0;  // 0: no graphic, never solid
  uint8_t m_nGraphicKind = 0;
  int16_t m_nGraphic2 = 0;
  uint8_t m_nLayer = 0;   // 0 behind the objects, 1 in front
  uint8_t m_nHidden = 0;  // solid but not drawn
  uint8_t m_nMarkOn = 0;  // mark cell drawn over the block when 1
  int16_t m_nMark = 0;
  uint8_t m_nSolid = 1;          // 0 passable, 1 solid, 2 deadly to the player
  uint8_t m_nPassFaction = 255;  // faction that passes; 255 nobody
  uint8_t m_nEffect = 0;  // 0 none, 1 jump, 2 no jump, 3 speed, 4 push left, 5 push right
  int32_t m_nEffectValue = 0;
  uint8_t m_nTouchCmdKind = 0;  // command run when the player stands on it (0 none)
  int16_t m_nTouchCmd = 0;
  uint8_t m_nExtraSwitch = 0;
  int16_t m_nX = 0;  // map column
  int16_t m_nY = 0;  // map row
};

struct sCharaValues {
  uint8_t m_nCondMode = 0;  // 0 all conditions, 1 at least one
  uint8_t m_nCondOnce = 0;
  uint8_t m_nFacing = 0;  // 0 left, 1 right
  uint8_t m_nSetting2 = 0;
  int16_t m_aSettings3to6[4] = {0, 0, 0, 0};
  uint8_t m_aSettings7to8[2] = {0, 0};
  int16_t m_nGraphic = 0;
  uint8_t m_nGraphicKind = 1;  // 4: dedicated bitmap
  int16_t m_nPatternOffset = 0;
  int16_t m_nAnimeSet = 0;
  uint8_t m_nZ = 3;  // drawing pass 0..7 when the stage draws in Z passes
  uint8_t m_nInvisible = 0;
  int16_t m_nStartEffect = 0;
  uint8_t m_nStartEffectMode = 0;
  uint8_t m_nStartEffectRepeat = 1;
  int16_t m_nDefeatEffect = 0;
  uint8_t m_nDefeatEffectMode = 0;
  uint8_t m_nMarkOn = 0;
  int16_t m_nMark = 0;
  uint8_t m_nSide = 1;  // 0 player, 1 computer
  uint8_t m_nPlayerNumber = 0;
  uint8_t m_nFaction = 1;
  uint8_t m_nCid = 0;
  uint8_t m_nFlying = 0;  // 0 standing, 1 pass blocks, 2 collide, 3 die on blocks
  uint8_t m_nCommandFacing = 1;
  uint8_t m_nInvulnerable = 0;
  uint8_t m_nSetting29 = 0;
  uint8_t m_nBlockChara = 0;
  uint8_t m_nSize = 1;  // giant multiplier
  uint8_t m_nAutoScrollSync = 0;
  uint8_t m_nSightShape = 0;  // 0 whole screen, 1/2 circle around/ahead, 3/4 square around/ahead
  uint8_t m_nSight = 0;       // sight range in half blocks
  int32_t m_nMaxLife = 10;
  int32_t m_nMaxGauge = 0;
  int16_t m_nStop = 10;
  uint8_t m_nHitRange = 0;
  int32_t m_nBodyPower = 0;
  int8_t m_nBodyImpact = 0;  // negative values pull
  int16_t m_nHitEffect = 0;
  int32_t m_nDefence = 0;
  uint8_t m_nImpactResist = 0;
  int32_t m_nScore = 0;
  uint8_t m_nSetting45 = 1;
  uint8_t m_nSignalOn = 0;
  int16_t m_nSignal = 0;
  uint8_t m_nActivation = 0;  // bit 0 keeps it active vertically, bit 1 horizontally
  uint8_t m_nKeepMoving = 0;
  int16_t m_nX = 0;  // map column
  int16_t m_nY = 0;  // map row
  int32_t m_nPlacement = 0;  // placed item it carries, -1 none
};

struct sItemValues {
  uint8_t m_nCondMode = 0;  // 0 all conditions, 1 at least one
  uint8_t m_nCondOnce = 0;
  int16_t m_nSetting1 = 0;
  int16_t m_nSetting2 = 0;
  int16_t m_nGraphic = 0;
  uint8_t m_nGraphicKind = 2;
  int16_t m_nGraphic2 = 0;
  uint8_t m_nZ = 6;  // drawing pass
  uint8_t m_aSettings7to8[2] = {0, 0};
  int16_t m_nSetting9 = 0;
  uint8_t m_nPickupDisplay = 1;
  uint8_t m_nPickupMode = 0;  // 0 once, 1 again after stepping off, 2 never taken
  uint8_t m_nSetting12 = 1;
  int16_t m_nPickupSound = 0;
  int16_t m_nX = 0;  // map column
  int16_t m_nY = 0;  // map row
};
