#pragma once
// Definitions of the objects a stage map holds: blocks, characters and items. One record
// type serves as a common-palette entry, a stage-palette entry and a placed object (whose
// x and y are its map cell).
#include <cstdint>
#include <string>
#include <vector>

#include "data/data_record.h"
#include "data/flow_records.h"
#include "data/object_values.h"

// Where an object was taken from.
enum ePaletteSource : uint8_t { kPaletteNone = 0, kPaletteCommon = 1, kPaletteStage = 2 };

// Sizes of the palettes a palette reference may name (-1: not known, left alone).
struct cPaletteSizes {
  int common = -1;
  int stage = -1;
};

// The head every kind shares, and the trailing data after the record form. Members of
// every definition are declared in stored order (the order DefineFields registers
// them): this head, then the kind's plain values (object_values.h), then its rows and
// lists.
class cObjectDef : public cDataRecord {
 public:
  uint8_t m_nPaletteSource = kPaletteNone;
  int16_t m_nPaletteIndex = 0;
  std::string m_Name;

 protected:
  // The stored head: palette reference, name, and the condition mode and once flag,
  // which the kind's plain values hold.
  void DefineHead(uint8_t* condMode, uint8_t* condOnce);
  void DefinePosition(int16_t* x, int16_t* y);
  void DefineSwitchesAndConds(cByteRow* switches, std::vector<cCond>* conds);
  void NormalisePaletteRef(const cPaletteSizes& sizes);
};

class cBlockDef final : public cObjectDef, public sBlockValues {
 public:
  VSN_CACHED_LAYOUT(cBlockDef)
  static constexpr int kSwitchCount = 11;
  cByteRow m_Switches;
  std::vector<cCond> m_Conds;  // appearance conditions

  cBlockDef() { m_Switches.assign(kSwitchCount, 0); }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  // The empty entry (a fresh block: no graphic, switch row of zeros).
  void MakeEmpty() { *this = cBlockDef(); }
  void Normalise(const cDefLimits& limits, const cPaletteSizes& sizes);
};

class cCharaDef final : public cObjectDef, public sCharaValues {
 public:
  VSN_CACHED_LAYOUT(cCharaDef)
  static constexpr int kSwitchCount = 37;
  cByteRow m_Switches;
  std::vector<cCond> m_Conds;  // appearance conditions
  std::vector<cFlow> m_Flows;

  cCharaDef() { m_Switches.assign(kSwitchCount, 0); }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  void MakeEmpty() { *this = cCharaDef(); }
  void Normalise(const cDefLimits& limits, const cPaletteSizes& sizes);
  // Only a character of the player side with a graphic can be the player.
  bool CanBePlayer() const { return m_nSide == 0 && m_nGraphic != 0; }
};

class cItemDef final : public cObjectDef, public sItemValues {
 public:
  VSN_CACHED_LAYOUT(cItemDef)
  static constexpr int kSwitchCount = 13;
  cByteRow m_Switches;
  std::vector<cCond> m_Conds;    // appearance conditions
  std::vector<cFlowCmd> m_Cmds;  // run when the item is taken

  cItemDef() { m_Switches.assign(kSwitchCount, 0); }
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  void MakeEmpty() { *this = cItemDef(); }
  void Normalise(const cDefLimits& limits, const cPaletteSizes& sizes);
};

// The project-wide palette, "data\CommonPalette.cplt4".
class cCommonPalette : public cDataRecord {
 public:
  static constexpr const char* kPath = "data\\CommonPalette.cplt4";
  std::vector<cBlockDef> m_Blocks;
  std::vector<cCharaDef> m_Charas;
  std::vector<cItemDef> m_Items;

  cCommonPalette();
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  // Fills and normalises before storing, as readers expect.
  void Write(cRecordWriter& out) override;
  // Index repairs against the project's lists; run after reading and before writing.
  // The limits default to "not known" (then only repairs that need no project list).
  void SetLimits(const cDefLimits& limits) { m_Limits = limits; }
  void PrepareForWrite();

 private:
  void FillAndNormalise();
  cDefLimits m_Limits;
};
