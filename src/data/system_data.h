#pragma once
// The project's system data ("data\System.dat"): game title, menu texts, per-mode rules,
// the environment-key table, the system sound names and the many switches read by the
// shell, the menus, the stage engine and the flows. The editor writes it; the game
// only reads it, once at start-up, into the process-wide SystemData().
//
// Members are numbered 1 to 54 as in the project's documentation of the file; each
// number is one stored member (the three colour bytes 26 to 28 are three members of one
// byte each), so the current layout stores 54 binary members and one string.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/data_record.h"

// A title, world-map or option menu item.
struct cMenuItemRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cMenuItemRecord)
  int32_t m_nVisible = 1;
  std::string m_Label;
  cMenuItemRecord() = default;
  explicit cMenuItemRecord(std::string label) : m_Label(std::move(label)) {}
  void DefineFields(int version) override;
};

// One item of the stage's status window. Stored as four int32 (visible switch, kind,
// low threshold, percentage switch) and the label.
struct cStatusItemRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cStatusItemRecord)
  int32_t m_nVisible = 1;
  int32_t m_nKind = 0;
  int32_t m_nThreshold = 0;  // a gauge value at or below this is drawn as low
  int32_t m_nPercent = 0;    // threshold in percent of the maximum
  std::string m_Label;
  void DefineFields(int version) override;
};

// Ranking rules of one mode: the ranking switch and five ranking-kind switches.
struct cModeRankingRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cModeRankingRecord)
  int32_t m_nOn = 1;
  std::vector<uint8_t> m_Kinds = std::vector<uint8_t>(5, 1);
  void DefineFields(int version) override;
};

// One key of System.ini: name, integer default, text default.
struct cEnvKeyRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cEnvKeyRecord)
  std::string m_Name;
  int32_t m_nDefault = 0;
  std::string m_TextDefault;
  cEnvKeyRecord() = default;
  cEnvKeyRecord(std::string name, int32_t def, std::string text = "") :
      m_Name(std::move(name)), m_nDefault(def), m_TextDefault(std::move(text)) {}
  void DefineFields(int version) override;
};

enum ePlayModeIndex { MODE_STORY, MODE_CHALLENGE, MODE_FREE, MODE_REPLAY, MODE_COUNT };
constexpr int kSystemMessageCount = 29;
constexpr int kSystemSoundCount = 17;

class cSystemData : public cDataRecord {
 public:
  std::string m_Title;
  // Base part, by member number (see DefineFields for the stored order and versions).
  // A member known only by the part of the game that reads it is named after that part
  // and keeps its number.
  int32_t m_nEngine1 = 0, m_nEngine2 = 100, m_nEngine3 = 1;  // 1-3: stage-engine settings
  int32_t m_nCenter16 = 0;       // 4: centre each glyph of the 16-dot font
  int32_t m_nFontFace = 60;      // 5: index into kFontFaces
  int32_t m_nFont16Setting = 0;  // 6: passed to the 16-dot font at start-up
  int32_t m_nFlow7 = 0;          // 7: flow setting
  int32_t m_nReplayOn = 1;       // 8
  int32_t m_nTitleImage = 1;     // 9: title menu from the mode image (1) or as text (0)
  int32_t m_nCarryLives = 1;     // 10
  int32_t m_nEngine11 = 1, m_nShowLives = 1;          // 11: stage-engine setting; 12
  int32_t m_nChallengeCount = 40;                     // 13
  int32_t m_nFixedChallenges = 1;                     // 14
  int32_t m_nMapBestScore = 1, m_nMenuTotal = 1;      // 15, 16
  int32_t m_nStoryLeave = 1, m_nPauseMenu18 = 1;      // 17; 18: pause-menu setting
  int32_t m_nListBest = 1, m_nListTotal = 1;          // 19, 20
  int32_t m_nChallengeLeave = 1, m_nPauseMenu22 = 1;  // 21; 22: pause-menu setting
  int32_t m_nFreeLeave = 1, m_nDirectLeave = 0;       // 23, 24
  int32_t m_nColourMode = 0;                          // 25: 0 palette, 1 full colour
  uint8_t m_nTransR = 0, m_nTransG = 0, m_nTransB = 0;  // 26-28
  int32_t m_nInput29 = 0;         // 29: input setting
  int32_t m_nScratch221 = 0;      // stored by 221 to 259 only
  int32_t m_nEffectOffsets = 0;   // 30: graphics offsets of the character effects
  int32_t m_nEngine31 = 0;        // 31: stage-engine setting
  int32_t m_nFlow32 = 0;          // 32: read by the movement commands and item command lists
  int32_t m_nTriggerRepeat = 16;  // 33
  int32_t m_nShotPlacement = 0;   // 34: lightning rows leave out the spacing
  int32_t m_nPauseMenu35 = 1;     // 35: pause-menu setting
  int32_t m_nEngine36 = 0, m_nKeyTolerance = 0, m_nEngine38 = 0;  // 36, 37, 38
  int32_t m_nMove39 = 0;                                           // 39: movement setting
  int32_t m_nEngine40 = 0;                                         // 40: stage-engine setting
  int32_t m_nWarpDiagonal = 0, m_nUnused42 = 0;                    // 41; 42: read by nothing
  int32_t m_nChargeMove = 0;             // 43: charge-move setting
  int32_t m_nPlainVerticalDistance = 0;  // 44: vertical distance regions always take off the box offset
  int32_t m_nTriggerMarkFirst = 0;       // 45: the once-per-frame trigger test comes first
  int32_t m_nPlayerAction = 0, m_nExprCompat = 0;                           // 46: player-action setting; 47
  int32_t m_nEngine48 = 0, m_nEngine49 = 0;                                 // 48, 49: stage-engine settings
  int32_t m_nEngine50 = 0, m_nEngine51 = 0, m_nEngine52 = 0;                // 50-52: stage-engine settings
  int32_t m_nDepthD3D = 0, m_nDepthDD = 2;                                  // 53, 54

  // Extras 1 to 15, in stored order.
  std::vector<uint8_t> m_Switches;                   // 1
  std::vector<uint8_t> m_Bytes2;                     // 2 (from 501)
  std::vector<cStatusItemRecord> m_StatusItems;      // 3
  std::vector<int32_t> m_Lives;                      // 4: story, challenge, free, replay
  std::vector<int32_t> m_UnlimitedLives;             // 5 (from 191)
  std::vector<cModeRankingRecord> m_Rankings;        // 6 (from 186)
  std::vector<std::string> m_Messages;               // 7
  std::vector<std::string> m_SoundFiles;             // 8
  std::vector<int32_t> m_Ints9;                      // 9
  std::vector<uint8_t> m_Bytes10;                    // 10 (from 202)
  std::vector<cMenuItemRecord> m_TitleItems;         // 11
  std::vector<cMenuItemRecord> m_MapMenuItems;       // 12
  std::vector<cMenuItemRecord> m_OptionItems;        // 13
  std::vector<std::string> m_RankingModeNames;       // 14 (from 674)
  std::vector<cEnvKeyRecord> m_EnvKeys;              // 15

  cSystemData();
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;

  // A message text (Shift-JIS), "" outside the list.
  const std::string& Message(int index) const;
};

// Default texts (UTF-8) of the lists, for tools and upgrades.
extern const std::array<const char*, kSystemMessageCount> kDefaultSystemMessages;

// The process-wide system data, constructed with the defaults.
cSystemData& SystemData();

// --- Built-in fonts ---
// The three fonts are not stored in any file. The face is replaced at start-up by the
// font-face table entry that system-data member 5 names; a cache setting of 2 means
// "take the System.ini value of the back end".
struct cBuiltinFontDesc {
  const char* face;  // UTF-8
  int width, height, cellWidth, lineHeight;
  int colour;           // palette number
  int windowSkinImage;  // system image index
  int borderWidth, borderColour;
  int symbolImage;  // system image index
  int cache;        // 0 none, 2 automatic
};
enum eFontIndex { FONT_10, FONT_16, FONT_32, FONT_COUNT };
extern const std::array<cBuiltinFontDesc, FONT_COUNT> kBuiltinFonts;
constexpr int kFontFaceCount = 122;
extern const std::array<const char*, kFontFaceCount> kFontFaces;  // UTF-8 face names
// The face for a member-5 value; an index outside the table gives entry 60.
const char* FontFaceName(int index);
