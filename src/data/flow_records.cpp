#include "data/flow_records.h"

#include <algorithm>

// ---------------------------------------------------------------- cCond

void cCond::DefineFields(int version) {
  AddI8("kind", &m_nKind);
  AddI32("value", &m_nValue);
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
  if (version >= 43) AddI8("percent", &m_nPercent);
  AddI8("shape", &m_nShape);
}

bool cCond::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  // The kind and status numbering grew over time; bring old records to today's numbers.
  if (v < 160 && m_nKind >= 5) m_nKind = static_cast<int8_t>(m_nKind + 2);
  if (v < 161 && m_nKind == 6 && m_nLeftStatus == 2) m_nPercent = static_cast<int8_t>(m_nPercent ^ 1);
  auto shiftStatuses = [&](int threshold) {
    if (m_nLeftKind == 0 && m_nLeftSubject != 2 && m_nLeftStatus >= threshold)
      m_nLeftStatus = static_cast<int8_t>(m_nLeftStatus + 1);
    if (m_nRightKind == 2 && m_nRightSubject != 2 && m_nRightStatus >= threshold)
      m_nRightStatus = static_cast<int8_t>(m_nRightStatus + 1);
  };
  if (v < 168 && m_nKind == 4) shiftStatuses(10);
  if (v < 203 && m_nKind == 4) shiftStatuses(5);
  if (v < 210 && m_nKind == 5 && m_nLeftSubject != 2 && m_nLeftStatus >= 6)
    m_nLeftStatus = static_cast<int8_t>(m_nLeftStatus + 1);
  if (v < 657 && m_nKind == 7) m_nLeftSubject = 0;
  if (v < 745 && m_nKind == 7) m_nLeftKind = 0;
  if (v < 746 && m_nKind == 7) {
    m_nRightKind = 1;
    m_nRightSubject = 1;
  }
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
  AddU8("M0", &M0);
  AddU8("M1", &M1);
  AddI16("M2", &M2);
  AddI16("M3", &M3);
  AddU8("M4", &M4);
  AddU8("M5", &M5);
  AddU8("M6", &M6);
  AddI16("M7", &M7);
  AddI16("M8", &M8);
  AddI16("M9", &M9);
  AddI16("M10", &M10);
  AddU8("M11", &M11);
  AddU8("M12", &M12);
  AddU8("M13", &M13);
  AddU8("M14", &M14);
  AddU8("M15", &M15);
  AddU8("M16", &M16);
  AddU8("M17", &M17);
  AddU8("M18", &M18);
  AddU8("M19", &M19);
  AddU8("M20", &M20);
  AddI16("M21", &M21);
  AddI16("M22", &M22);
  AddI16("M23", &M23);
  AddI16("M24", &M24);
  AddU8("M25", &M25);
  AddI16("M26", &M26);
  AddI16("M27", &M27);
  AddU8("M28", &M28);
  AddI16("M29", &M29);
  AddF64("M30", &M30);
  AddU8("M31", &M31);
  AddU8("M32", &M32);
}

bool cEdMove::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  if (v < 158) M4 = 0;
  if (v < 159) M25 = 0;
  if (v < 162) {
    M19 = 0;
    M31 = 0;
  }
  return ok;
}

// ---------------------------------------------------------------- cEdShot

void cEdShot::DefineFields(int) {
  AddU8("S0", &S0);
  AddU8("S1", &S1);
  AddI16("S2", S2, 3);
  AddU8("S3", &S3);
  AddU8("S4", &S4);
  AddU8("S5", &S5);
  AddU8("S6", &S6);
  AddI16("S7", &S7);
  AddI16("S8", &S8);
  AddU8("S9", &S9);
  AddI16("S10", &S10);
  AddU8("S11", &S11);
  AddU8("S12", &S12);
  AddI16("S13", &S13);
  AddI16("S14", &S14);
  AddI16("S15", &S15);
  AddI16("S16", &S16);
  AddU8("S17", &S17);
  AddU8("S18", &S18);
  AddI16("S19", &S19);
  AddU8("S20", &S20);
  AddU8("S21", &S21);
  AddU8("S22", &S22);
  AddU8("S23", &S23);
  AddU8("S24", &S24);
  AddU8("S25", &S25);
  AddU8("S26", &S26);
  AddU8("S27", &S27);
  AddI16("S28", S28, 3);
  AddU8("S29", &S29);
  AddU8("S30", &S30);
  AddI16("S31", &S31);
  AddI16("S32", &S32);
  AddU8("S33", &S33);
  AddI16("S34", &S34);
  AddI16("S35", &S35);
  AddI16("S36", &S36);
  AddU8("S37", &S37);
  AddI16("S38", &S38);
  AddU8("S39", &S39);
  AddU8("S40", &S40);
  AddI16("S41", &S41);
  AddI16("S42", &S42);
  AddU8("S43", &S43);
  AddU8("S44", &S44);
  AddU8("S45", &S45);
  AddU8("S46", &S46);
  AddU8("S47", &S47);
  AddI32("S48", &S48);
  AddI16("S49", &S49);
  AddU8("S50", &S50);
  AddI16("S51", &S51);
  AddU8("S52", &S52);
  AddI16("S53", &S53);
  AddU8("S54", &S54);
  AddU8("S55", &S55);
  AddU8("S56", &S56);
  AddU8("S57", &S57);
  AddI16("S58", &S58);
  AddU8("S59", &S59);
  AddU8("S60", &S60);
  AddU8("S61", &S61);
  AddU8("S62", &S62);
  AddU8("S63", &S63);
}

bool cEdShot::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  if (v < 158) S9 = 0;
  if (v < 197) S56 = S55;
  if (v < 212) S30 = (S27 >= 4 && S27 <= 7) ? 1 : 0;
  if (v < 213) {
    S33 = 0;
    S34 = 0;
    S35 = 0;
  }
  if (v < 636) S45 = S44;
  if (v < 671) S3 = 0;
  // The formation distance is a divisor and a count; it is never below 1. (Stored as an
  // unsigned byte, so "0 or less" is 0.)
  if (S25 == 0) S25 = 1;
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
  AddExtra("move", &m_Move, &record_extras::OptionalRecordOps<cEdMove>::kOps);
  AddExtra("shot", &m_Shot, &record_extras::OptionalRecordOps<cEdShot>::kOps);
  if (version >= 764) AddExtra("condList", &m_CondList, &record_extras::OptionalRecordOps<cCondList>::kOps);
  AddRecordArray("flows", &m_Flows);
  AddI32Array("params", &m_Params);
}

bool cFlowCmd::AfterRead(cRecordReader&, bool ok) {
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
  if (v < 163 && m_nTrigger != 0) m_nGroup = 0;
  if (v < 164 && m_nTrigger > 4) m_nTrigger = static_cast<int8_t>(m_nTrigger + 2);
  if (v < 762 && m_nTrigger > 17) m_nTrigger = static_cast<int8_t>(m_nTrigger + 3);
  return ok;
}

void EraseExcludedFlows(std::vector<cFlow>& flows) {
  std::erase_if(flows, [](const cFlow& f) { return f.m_nExcluded != 0; });
}

void NormaliseCmds(std::vector<cFlowCmd>& cmds, const cDefLimits& limits) {
  for (cFlowCmd& c : cmds) {
    if (c.m_Shot && limits.effects >= 0 && (c.m_Shot->S53 < 0 || c.m_Shot->S53 >= limits.effects))
      c.m_Shot->S53 = 0;
    NormaliseFlows(c.m_Flows, limits);
  }
}

void NormaliseFlows(std::vector<cFlow>& flows, const cDefLimits& limits) {
  for (cFlow& f : flows) NormaliseCmds(f.m_Cmds, limits);
}
