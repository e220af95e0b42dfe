/*
 * Declares the stored layouts of a flow tree's records: flows, conditions, key steps and commands
 * with optional move, shot and condition-list parts. Each AfterRead also renumbers values stored
 * by older versions. A cFlow holds conditions, key steps and commands, and each cFlowCmd can hold
 * nested flows, so reading recurses through the tree. After a command is read, its excluded nested
 * flows are erased. NormaliseCmds and NormaliseFlows call each other to walk the whole tree,
 * resetting shot effect indexes outside the given limits.
 */
#include "data/flow_records.h"

#include <algorithm>

// ---------------------------------------------------------------- cCond

void cCond::DefineFields(int version) {
  AddI8("kind", &m_nKind);
  AddI32("value", &m_nValue);
  // From 110 the operands are stored as subject/status/kind/scope/index members for each side.
  // Before 110 the two int16 take their place.
  if (version >= 110) {
    AddI32("randomMin", &m_nRandomMin);
    AddI32("randomMax", &m_nRandomMax);
    AddI8("leftSubject", &m_nLeftSubject);
    AddI8("leftStatus", &m_nLeftStatus);
  } else {
    // Two operands of the old form, one member each; read and dropped.
    AddI16("oldOperand1", &m_aOldOperands[0]);
    AddI16("oldOperand2", &m_aOldOperands[1]);
  }
  if (version >= 110) {
    AddI8("leftKind", &m_nLeftKind);
    AddI8("leftScope", &m_nLeftScope);
    AddI16("leftIndex", &m_nLeftIndex);
    AddI8("rightKind", &m_nRightKind);
    AddI8("rightSubject", &m_nRightSubject);
    AddI8("rightStatus", &m_nRightStatus);
    AddI8("rightScope", &m_nRightScope);
    AddI16("rightIndex", &m_nRightIndex);
  }
  AddI8("op", &m_nOp);
  // The percent is stored only from 43, while the shape is stored in every version.
  if (version >= 43) AddI8("percent", &m_nPercent);
  AddI8("shape", &m_nShape);
}

bool cCond::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  // The kind and status numbering grew over time; bring old records to today's numbers.
  if (v < 160 && m_nKind >= 5) m_nKind = static_cast<int8_t>(m_nKind + 2);
  // After the shift no record below 160 reaches kind 6, so only version-160 records get the low
  // bit of the percent flipped.
  if (v < 161 && m_nKind == 6 && m_nLeftStatus == 2) m_nPercent = static_cast<int8_t>(m_nPercent ^ 1);
  // Raises a status by 1 at or above the threshold. On the left this needs left kind 0, on the
  // right right kind 2, and on both sides a subject other than 2.
  auto shiftStatuses = [&](int threshold) {
    if (m_nLeftKind == 0 && m_nLeftSubject != 2 && m_nLeftStatus >= threshold)
      m_nLeftStatus = static_cast<int8_t>(m_nLeftStatus + 1);
    if (m_nRightKind == 2 && m_nRightSubject != 2 && m_nRightStatus >= threshold)
      m_nRightStatus = static_cast<int8_t>(m_nRightStatus + 1);
  };
  // For kind 4 below 168 both shifts apply, the 10 threshold first: stored status 10 becomes 11
  // and then 12, stored 5 becomes 6, and 4 stays.
  if (v < 168 && m_nKind == 4) shiftStatuses(10);
  if (v < 203 && m_nKind == 4) shiftStatuses(5);
  // Only kind-5 left statuses of 6 and up move, and only when the left subject is not 2.
  if (v < 210 && m_nKind == 5 && m_nLeftSubject != 2 && m_nLeftStatus >= 6)
    m_nLeftStatus = static_cast<int8_t>(m_nLeftStatus + 1);
  if (v < 657 && m_nKind == 7) m_nLeftSubject = 0;
  if (v < 745 && m_nKind == 7) m_nLeftKind = 0;
  if (v < 746 && m_nKind == 7) {
    m_nRightKind = 1;
    m_nRightSubject = 1;
  }
  // This must come last, because the checks above test subject 2 in the old numbering. Subjects 2
  // and up gain 3, so 2 becomes 5.
  if (v < 767 && (m_nKind == 4 || m_nKind == 5)) {
    if (m_nLeftSubject >= 2) m_nLeftSubject = static_cast<int8_t>(m_nLeftSubject + 3);
    if (m_nRightSubject >= 2) m_nRightSubject = static_cast<int8_t>(m_nRightSubject + 3);
  }
  return ok;
}

// ---------------------------------------------------------------- cCondList, cKeyStep

void cCondList::DefineFields(int version) {
  AddI8("use", &m_nUse);
  AddI8("mode", &m_nMode);
  // The conditions are stored only from 766.
  if (version >= 766) AddRecordArray("conds", &m_Conds);
}

void cKeyStep::DefineFields(int) {
  AddI8("mirror", &m_nMirror);
  AddI16("minHold", &m_nMinHold);
  AddI16("maxHold", &m_nMaxHold);
  AddI8("anyHold", &m_nAnyHold);
  AddI8("mode", &m_nMode);
  AddByteArray("keys", &m_Keys);
}

// ---------------------------------------------------------------- cEdMove

void cEdMove::DefineFields(int) {
  AddU8("targetMode", &m_nTargetMode);
  AddU8("direction", &m_nDirection);
  AddI16("angle", &m_nAngle);
  AddI16("anglePerClone", &m_nAnglePerClone);
  AddU8("mirrorAngle", &m_nMirrorAngle);
  AddU8("unused5", &m_nUnused5);
  AddU8("unused6", &m_nUnused6);
  AddI16("targetXBlocks", &m_nTargetXBlocks);
  AddI16("targetYBlocks", &m_nTargetYBlocks);
  AddI16("targetXDots", &m_nTargetXDots);
  AddI16("targetYDots", &m_nTargetYDots);
  AddU8("coordMode", &m_nCoordMode);
  AddU8("turnSense", &m_nTurnSense);
  AddU8("noMoveX", &m_nNoMoveX);
  AddU8("noMoveY", &m_nNoMoveY);
  AddU8("mirrorX", &m_nMirrorX);
  AddU8("mirrorY", &m_nMirrorY);
  AddU8("followFacing", &m_nFollowFacing);
  AddU8("snapToAim", &m_nSnapToAim);
  AddU8("noTurn", &m_nNoTurn);
  AddU8("givenPair", &m_nGivenPair);
  AddI16("speed", &m_nSpeed);
  AddI16("speedPerClone", &m_nSpeedPerClone);
  AddI16("distance", &m_nDistance);
  AddI16("distancePerClone", &m_nDistancePerClone);
  AddU8("distanceUnit", &m_nDistanceUnit);
  AddI16("radiusOrLag", &m_nRadiusOrLag);
  AddI16("radiusOrLagPerClone", &m_nRadiusOrLagPerClone);
  AddU8("inertia", &m_nInertia);
  AddI16("maxSpeed", &m_nMaxSpeed);
  AddF64("brakeFactor", &m_dBrakeFactor);
  AddU8("keepAnimation", &m_nKeepAnimation);
  AddU8("targetSlot", &m_nTargetSlot);
}

bool cEdMove::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  // Every member is read in every version. These resets overwrite what older files stored in
  // members those versions did not yet use.
  if (v < 158) m_nMirrorAngle = 0;
  if (v < 159) m_nDistanceUnit = 0;
  if (v < 162) {
    m_nNoTurn = 0;
    m_nKeepAnimation = 0;
  }
  return ok;
}

// ---------------------------------------------------------------- cEdShot

void cEdShot::DefineFields(int) {
  AddU8("count", &m_nCount);
  AddU8("formation", &m_nFormation);
  AddI16("formationValues", m_aFormationValues, 3);
  AddU8("reference", &m_nReference);
  AddU8("direction", &m_nDirection);
  AddU8("aimAtTarget", &m_nAimAtTarget);
  AddU8("aimSlot", &m_nAimSlot);
  AddI16("angle", &m_nAngle);
  AddI16("anglePerClone", &m_nAnglePerClone);
  AddU8("mirrorAngle", &m_nMirrorAngle);
  AddI16("angleJitter", &m_nAngleJitter);
  AddU8("placeByAngle", &m_nPlaceByAngle);
  AddU8("extraClones", &m_nExtraClones);
  AddI16("offsetX", &m_nOffsetX);
  AddI16("offsetXPerClone", &m_nOffsetXPerClone);
  AddI16("offsetY", &m_nOffsetY);
  AddI16("offsetYPerClone", &m_nOffsetYPerClone);
  AddU8("unused17", &m_nUnused17);
  AddU8("unused18", &m_nUnused18);
  AddI16("graphic", &m_nGraphic);
  AddU8("z", &m_nZ);
  AddU8("unused21", &m_nUnused21);
  AddU8("unused22", &m_nUnused22);
  AddU8("faction", &m_nFaction);
  AddU8("unused24", &m_nUnused24);
  AddU8("formationDistance", &m_nFormationDistance);
  AddU8("unused26", &m_nUnused26);
  AddU8("moveType", &m_nMoveType);
  AddI16("moveTypeValues", m_aMoveTypeValues, 3);
  AddU8("targetSlot", &m_nTargetSlot);
  AddU8("homing", &m_nHoming);
  AddI16("speed", &m_nSpeed);
  AddI16("speedPerClone", &m_nSpeedPerClone);
  AddU8("accelerate", &m_nAccelerate);
  AddI16("acceleration", &m_nAcceleration);
  AddI16("accelerationPerClone", &m_nAccelerationPerClone);
  AddI16("flightDistance", &m_nFlightDistance);
  AddU8("unused37", &m_nUnused37);
  AddI16("flightDistancePerClone", &m_nFlightDistancePerClone);
  AddU8("unused39", &m_nUnused39);
  AddU8("unused40", &m_nUnused40);
  AddI16("lifetime", &m_nLifetime);
  AddI16("lifetimePerClone", &m_nLifetimePerClone);
  AddU8("unused43", &m_nUnused43);
  AddU8("unused44", &m_nUnused44);
  AddU8("unused45", &m_nUnused45);
  AddU8("unused46", &m_nUnused46);
  AddU8("vanishValue", &m_nVanishValue);
  AddI32("power", &m_nPower);
  AddI16("unused49", &m_nUnused49);
  AddU8("impact", &m_nImpact);
  AddI16("unused51", &m_nUnused51);
  AddU8("unused52", &m_nUnused52);
  AddI16("effect", &m_nEffect);
  AddU8("blockSummonMode", &m_nBlockSummonMode);
  AddU8("unused55", &m_nUnused55);
  AddU8("unused56", &m_nUnused56);
  AddU8("summonPalette", &m_nSummonPalette);
  AddI16("summonIndex", &m_nSummonIndex);
  AddU8("unused59", &m_nUnused59);
  AddU8("unused60", &m_nUnused60);
  AddU8("unused61", &m_nUnused61);
  AddU8("unused62", &m_nUnused62);
  AddU8("unused63", &m_nUnused63);
}

bool cEdShot::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  if (v < 158) m_nMirrorAngle = 0;
  if (v < 197) m_nUnused56 = m_nUnused55;
  // Below 212 homing is derived from the move type: types 4 to 7 give 1, so type 5 gives 1 and
  // type 8 gives 0.
  if (v < 212) m_nHoming = (m_nMoveType >= 4 && m_nMoveType <= 7) ? 1 : 0;
  // Acceleration counts from 213; older shots start without it.
  if (v < 213) {
    m_nAccelerate = 0;
    m_nAcceleration = 0;
    m_nAccelerationPerClone = 0;
  }
  if (v < 636) m_nUnused45 = m_nUnused44;
  if (v < 671) m_nReference = 0;
  // The formation distance is a divisor and a count; it is never below 1. (Stored as an
  // unsigned byte, so "0 or less" is 0.)
  if (m_nFormationDistance == 0) m_nFormationDistance = 1;
  return ok;
}

// ---------------------------------------------------------------- cFlowCmd

cFlowCmd::cFlowCmd() = default;
cFlowCmd::cFlowCmd(const cFlowCmd& other) = default;
cFlowCmd& cFlowCmd::operator=(const cFlowCmd& other) = default;
cFlowCmd::cFlowCmd(cFlowCmd&&) noexcept = default;
cFlowCmd& cFlowCmd::operator=(cFlowCmd&&) noexcept = default;
cFlowCmd::~cFlowCmd() = default;

void cFlowCmd::DefineFields(int version) {
  AddI8("family", &m_nFamily);
  AddI8("type", &m_nType);
  AddString("text", &m_Text);
  AddI16("timeBase", &m_nTimeBase);
  AddI16("timePerClone", &m_nTimePerClone);
  AddI8("concurrent", &m_nConcurrent);
  AddI16("sound", &m_nSound);
  AddI8("soundOnScreenOnly", &m_nSoundOnScreenOnly);
  AddI16("animation", &m_nAnimation);
  // The move and shot parts are optional and are read through OptionalRecordOps. The condition
  // list is stored only from 764.
  AddExtra("move", &m_Move, &record_extras::OptionalRecordOps<cEdMove>::kOps);
  AddExtra("shot", &m_Shot, &record_extras::OptionalRecordOps<cEdShot>::kOps);
  if (version >= 764) AddExtra("condList", &m_CondList, &record_extras::OptionalRecordOps<cCondList>::kOps);
  // The nested flows make reading recursive: each flow's commands read their own flows.
  AddRecordArray("flows", &m_Flows);
  AddI32Array("params", &m_Params);
}

bool cFlowCmd::AfterRead(cRecordReader&, bool ok) {
  // Excluded nested flows are dropped while reading, so they never reach the tree.
  EraseExcludedFlows(m_Flows);
  return ok;
}

// ---------------------------------------------------------------- cFlow

void cFlow::DefineFields(int version) {
  if (version >= 676) AddString("memo", &m_Memo);
  AddI8("id", &m_nId);
  AddI8("group", &m_nGroup);
  AddI8("excluded", &m_nExcluded);
  AddI8("condMode", &m_nCondMode);
  AddI8("condOnce", &m_nCondOnce);
  AddI8("trigger", &m_nTrigger);
  if (version >= 762) AddI8("takePartner", &m_nTakePartner);
  if (version >= 767) AddI8("partnerSlot", &m_nPartnerSlot);
  AddI8("keyGap", &m_nKeyGap);
  AddI8("keyRepeat", &m_nKeyRepeat);
  AddRecordArray("conds", &m_Conds);
  AddRecordArray("keySteps", &m_KeySteps);
  AddRecordArray("cmds", &m_Cmds);
}

bool cFlow::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  // Trigger numbers grew over time; in this order.
  if (v <= 131 && m_nTrigger > 10) m_nTrigger = static_cast<int8_t>(m_nTrigger + 1);
  // The group is cleared for any nonzero trigger below 163.
  if (v < 163 && m_nTrigger != 0) m_nGroup = 0;
  if (v < 164 && m_nTrigger > 4) m_nTrigger = static_cast<int8_t>(m_nTrigger + 2);
  if (v < 762 && m_nTrigger > 17) m_nTrigger = static_cast<int8_t>(m_nTrigger + 3);
  return ok;
}

void EraseExcludedFlows(std::vector<cFlow>& flows) {
  // Removes every flow with a nonzero excluded flag and keeps the rest in order.
  std::erase_if(flows, [](const cFlow& f) { return f.m_nExcluded != 0; });
}

void NormaliseCmds(std::vector<cFlowCmd>& cmds, const cDefLimits& limits) {
  for (cFlowCmd& c : cmds) {
    // A negative limit skips the check. With 10 effects, an index of 12 or -1 becomes 0. Commands
    // without a shot still descend into their flows.
    if (c.m_Shot && limits.effects >= 0 && (c.m_Shot->m_nEffect < 0 || c.m_Shot->m_nEffect >= limits.effects))
      c.m_Shot->m_nEffect = 0;
    NormaliseFlows(c.m_Flows, limits);
  }
}

void NormaliseFlows(std::vector<cFlow>& flows, const cDefLimits& limits) {
  // Calls NormaliseCmds, which calls back here for nested flows, so one call covers the whole
  // tree.
  for (cFlow& f : flows) NormaliseCmds(f.m_Cmds, limits);
}
