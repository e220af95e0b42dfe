#pragma once
// The ten database files of "data\database\": animation sets, animations, dedicated
// character bitmaps, sword types, effects, character effects, screen effects, pictures,
// sounds and music. Each file is the version followed by a list of entry records (an
// int32 count and the entries); the game reads all ten once at start-up into one
// cDatabase and never writes them. Entries are addressed by their index in the list.
//
// Members whose meaning the game does not interpret (the int32 added at version 151 of
// most entries, the three members of an animation from version 55) are read, kept and
// written back unchanged.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_record.h"

struct cAnimeStepRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cAnimeStepRecord)
  int32_t m_nValue = 0;  // pattern number
  int32_t m_nTime = 0;   // tenths of a second
  int32_t m_nLock = 0;   // 0 or 1
  void DefineFields(int version) override;
};

struct cAnimeRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cAnimeRecord)
  std::string m_Name;
  int16_t m_nExtra1 = 0;  // from 55, kept unchanged
  int8_t m_nExtra2 = 1;
  int16_t m_nExtra3 = 0;
  std::vector<cAnimeStepRecord> m_Steps{cAnimeStepRecord{}};
  cAnimeRecord() = default;
  explicit cAnimeRecord(std::string name) : m_Name(std::move(name)) {}
  void DefineFields(int version) override;
};

struct cAnimeSetRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cAnimeSetRecord)
  std::string m_Name;
  int32_t m_nOffsetA = 4;  // while invulnerable
  int32_t m_nOffsetB = 8;  // block character
  int32_t m_nOffsetC = 0;  // while flying (from 119)
  std::vector<cAnimeRecord> m_Animes;
  cAnimeSetRecord();
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};

struct cCharaBmpRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cCharaBmpRecord)
  std::string m_Name, m_File;
  int32_t m_nExtra = 0;       // from 152; files older than 153 read it as 0
  int32_t m_nOwnCellSize = 0;  // from 172: 0 = 32-dot cells
  int32_t m_nCellSize = 0;     // cells of 32 x this many dots when the switch is on
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
  int CellDots() const { return m_nOwnCellSize ? 32 * m_nCellSize : 32; }
};

struct cSwordFrameRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cSwordFrameRecord)
  int32_t m_nOffsetX = 0, m_nOffsetY = 0;
  // Mirroring of the offsets when the user faces right (stored from 138). A frame of an
  // older file mirrors horizontally, as a new frame does.
  int32_t m_nMirrorH = 1, m_nMirrorV = 0;
  int32_t m_nPlacement = 0;  // 0 in front, 1 behind, 2 above, 3 below
  int32_t m_nSrcX = 0, m_nSrcY = 0, m_nWidth = 0, m_nHeight = 0;
  int32_t m_nTime = 0;  // tenths of a second
  void DefineFields(int version) override;
};

struct cSwordTypeRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cSwordTypeRecord)
  std::string m_Name, m_BmpLeft, m_BmpRight;  // pictures while facing left / right
  int32_t m_nExtra = 0;                       // from 151; older than 153 read as 0
  std::vector<cSwordFrameRecord> m_Frames{cSwordFrameRecord{}};
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};

struct cEffectFrameRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cEffectFrameRecord)
  int32_t m_nValue = 0;  // pattern number
  int32_t m_nTime = 0;   // tenths of a second
  void DefineFields(int version) override;
};

struct cEffectRecord : cDataRecord {
  VSN_CACHED_LAYOUT(cEffectRecord)
  std::string m_Name, m_Bmp;
  int32_t m_nExtra = 0;  // from 151; older than 153 read as 0
  int32_t m_nWidth = 32, m_nHeight = 32;
  int32_t m_nEnlarge = 0;
  std::vector<cEffectFrameRecord> m_Frames;
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};

// Character and screen effects share their stored form: a kind and the parameters P1
// to P5, which are ONE stored member of five int32 (the record stores two members).
struct cEffectKindRecordBase : cDataRecord {
  std::string m_Name;
  int32_t m_nKind = 0;  // 0 = none
  int32_t m_aParam[5] = {};
  void DefineFields(int version) override;
};
struct cCharaEffectRecord : cEffectKindRecordBase {
  VSN_CACHED_LAYOUT(cCharaEffectRecord)
  bool AfterRead(cRecordReader& in, bool ok) override;
};
struct cScrEffectRecord : cEffectKindRecordBase {
  VSN_CACHED_LAYOUT(cScrEffectRecord)
  bool AfterRead(cRecordReader& in, bool ok) override;
};

// Pictures, sounds and music: a name, a file name and an int32 kept unchanged.
struct cMediaRecordBase : cDataRecord {
  std::string m_Name, m_File;
  int32_t m_nExtra = 0;  // from 151; older than 153 read as 0
  void DefineFields(int version) override;
  bool AfterRead(cRecordReader& in, bool ok) override;
};
struct cPictureRecord : cMediaRecordBase {
  VSN_CACHED_LAYOUT(cPictureRecord)
};
struct cSoundRecord : cMediaRecordBase {
  VSN_CACHED_LAYOUT(cSoundRecord)
};
struct cBgmRecord : cMediaRecordBase {
  VSN_CACHED_LAYOUT(cBgmRecord)
};

// A file that is nothing but a list of records.
template <class T>
class cRecordListFile : public cDataRecord {
 public:
  std::vector<T> m_List;
  bool StoresBasePart() const override { return false; }
  void DefineFields(int) override { AddRecordArray("entries", &m_List); }
};

// The step form the animation player takes: value, frames, lock.
struct cAnimSeqStep {
  int32_t value = 0, frames = 0, lock = 0;
  bool operator==(const cAnimSeqStep&) const = default;
};
using cAnimSequence = std::vector<cAnimSeqStep>;

enum eDatabaseList {
  DB_ANIME_SET, DB_ANIME, DB_CHARA_BMP, DB_SWORD_TYPE, DB_EFFECT,
  DB_CHARA_EFFECT, DB_SCR_EFFECT, DB_PICTURE, DB_SOUND, DB_BGM, DB_LIST_COUNT
};
// File names without folder and extension, in load order ("AnimeSet" ... "Bgm").
extern const std::array<const char*, DB_LIST_COUNT> kDatabaseNames;

class cDatabase {
 public:
  std::vector<cAnimeSetRecord> m_AnimeSets;
  std::vector<cAnimeRecord> m_Animes;
  std::vector<cCharaBmpRecord> m_CharaBmps;
  std::vector<cSwordTypeRecord> m_SwordTypes;
  std::vector<cEffectRecord> m_Effects;
  std::vector<cCharaEffectRecord> m_CharaEffects;
  std::vector<cScrEffectRecord> m_ScrEffects;
  std::vector<cPictureRecord> m_Pictures;
  std::vector<cSoundRecord> m_Sounds;
  std::vector<cBgmRecord> m_Bgms;

  // Derived at start-up by BuildRuntimeTables.
  std::vector<cAnimSequence> m_AnimeSequences;
  std::vector<cAnimSequence> m_EffectSequences;

  cDatabase();  // the default lists of a project without database files

  // Reads the ten files below `root` in load order. Stops at the first file that
  // cannot be read, reporting "%s のロードに失敗！" with its path. Lists already read
  // stay replaced; the others keep what they held.
  bool Load(const std::filesystem::path& root);
  // Writes the ten files (tests, the demo game and the tool make projects with it).
  bool Save(const std::filesystem::path& root);
  void BuildRuntimeTables();
  size_t ListSize(int list) const;
};

// Project path of a database file ("data\database\Sound.dat").
std::string DatabasePath(int list);

// Sequences: one per animation entry, one per effect entry, and the sequences of an
// animation set as a character takes them.
cAnimSequence AnimeSequence(const cAnimeRecord& anime, bool isEntryZero);
cAnimSequence EffectSequence(const cEffectRecord& effect, bool isEntryZero);
std::vector<cAnimSequence> AnimeSetSequences(const cAnimeSetRecord& set);

// The process-wide database (read-only after start-up).
cDatabase& Database();
