/*
 * Tests cDatabase: the default lists a new database holds, saving and reloading every list file
 * under data/database, the stop at the first missing or short file, and the version rules records
 * apply when reading older files. Single list files are built in memory with cRecordListFile and
 * FileAsVersion, so each rule is checked without a database on disk. The last test turns animation
 * and effect records into runtime step sequences of value, frames and lock flag.
 */
#include "data/database.h"

#include <gtest/gtest.h>

#include "data/paths.h"
#include "base/text_codec.h"
#include "data/record_test_util.h"
#include "test_support.h"

using testing_support::FileAsVersion;
using testing_support::HeadlessEnv;
using testing_support::ScratchDir;

namespace {
std::string Sj(const char* s) { return Utf8ToSjis(s); }

// Gives each list some non-default content so a save and reload has values to compare.
cDatabase SampleDatabase() {
  cDatabase db;
  db.m_AnimeSets[0].m_Name = Sj("主人公");
  db.m_AnimeSets[0].m_Animes[1].m_Steps = {{}, {}};
  db.m_AnimeSets[0].m_Animes[1].m_Steps[1].m_nValue = 3;
  db.m_Animes[1].m_Steps.resize(3);
  db.m_CharaBmps[1].m_File = "bmp\\chara_sp\\big.bmp";
  db.m_CharaBmps[1].m_nOwnCellSize = 1;
  db.m_CharaBmps[1].m_nCellSize = 2;
  db.m_SwordTypes[0].m_Frames.resize(3);
  db.m_Effects[1].m_Frames.resize(4);
  db.m_CharaEffects[0].m_nKind = 7;  // entry 0 is "none" once loaded
  db.m_CharaEffects[1].m_nKind = 4;
  db.m_CharaEffects[1].m_aParam[4] = 3;
  db.m_Pictures[1].m_File = "bmp\\picture\\a.bmp";
  db.m_Sounds[1].m_File = "wave\\jump.wav";
  db.m_Bgms[1].m_File = "bgm\\Stage.ogg";
  return db;
}
}  // namespace

TEST(Database, NewDatabaseHoldsTheDefaultLists) {
  cDatabase db;
  // Default entry counts per list, in the order of kDatabaseNames.
  const size_t sizes[DB_LIST_COUNT] = {1, 2, 2, 1, 2, 2, 2, 2, 2, 2};
  for (int i = 0; i < DB_LIST_COUNT; ++i) EXPECT_EQ(db.ListSize(i), sizes[i]) << kDatabaseNames[static_cast<size_t>(i)];
  EXPECT_EQ(db.m_Animes[0].m_Name, Sj("なし"));
  EXPECT_EQ(db.m_Animes[1].m_Name, Sj("アクションA"));
  ASSERT_EQ(db.m_AnimeSets[0].m_Animes.size(), 4u);
  EXPECT_EQ(db.m_AnimeSets[0].m_Animes[3].m_Name, Sj("飛行移動"));
  EXPECT_EQ(db.m_AnimeSets[0].m_nOffsetA, 4);
  EXPECT_EQ(db.m_AnimeSets[0].m_nOffsetB, 8);
  ASSERT_EQ(db.m_SwordTypes[0].m_Frames.size(), 1u);
  EXPECT_EQ(db.m_SwordTypes[0].m_Frames[0].m_nMirrorH, 1);
  EXPECT_EQ(db.m_Effects[0].m_nWidth, 32);
  EXPECT_EQ(db.m_Animes[0].m_Steps.size(), 1u);
}

TEST(Database, SavedFilesLoadBackByteForByte) {
  HeadlessEnv env;
  ScratchDir root;
  cDatabase db = SampleDatabase();
  ASSERT_TRUE(db.Save(root.path()));
  cDatabase back;
  ASSERT_TRUE(back.Load(root.path()));
  // Entry 0's kind was saved as 7 but reads back as 0.
  EXPECT_EQ(back.m_CharaEffects[0].m_nKind, 0);
  EXPECT_EQ(back.m_CharaEffects[1].m_aParam[4], 3);
  // Own cell size 1 with cell size 2 gives 64 dots, 32 per unit, as 3 gives 96 below.
  EXPECT_EQ(back.m_CharaBmps[1].CellDots(), 64);
  EXPECT_EQ(back.m_Effects[1].m_Frames.size(), 4u);
  EXPECT_EQ(back.m_AnimeSets[0].m_Animes[1].m_Steps[1].m_nValue, 3);
  ScratchDir again;
  ASSERT_TRUE(back.Save(again.path()));
  for (int i = 0; i < DB_LIST_COUNT; ++i) {
    std::string rel = "data/database/" + std::string(kDatabaseNames[static_cast<size_t>(i)]) + ".dat";
    std::string a = root.Read(rel), b = again.Read(rel);
    // Skipped because the first save holds kind 7 and the second 0.
    if (i == DB_CHARA_EFFECT) continue;  // entry 0's kind was reset on loading
    EXPECT_EQ(a, b) << rel;
  }
}

TEST(Database, MissingOrDamagedFileStopsLoadingWithTheMessage) {
  HeadlessEnv env;
  ScratchDir root;
  cDatabase db = SampleDatabase();
  ASSERT_TRUE(db.Save(root.path()));
  std::filesystem::remove(root / "data/database/Effect.dat");
  cDatabase back;
  back.m_Bgms.clear();
  // Loading goes through the lists in a fixed order and stops at the first failure, leaving
  // earlier lists replaced and later ones untouched.
  EXPECT_FALSE(back.Load(root.path()));
  EXPECT_NE(env.ReportText().find("data\\database\\Effect.dat のロードに失敗！"), std::string::npos);
  EXPECT_EQ(back.m_SwordTypes[0].m_Frames.size(), 3u);  // read before the missing file
  EXPECT_TRUE(back.m_Bgms.empty());                      // never reached

  ASSERT_TRUE(db.Save(root.path()));
  std::string bytes = root.Read("data/database/Sound.dat");
  // A file three bytes short fails the same way as a missing one.
  root.Write("data/database/Sound.dat", bytes.substr(0, bytes.size() - 3));
  EXPECT_FALSE(back.Load(root.path()));
  EXPECT_NE(env.ReportText().find("data\\database\\Sound.dat のロードに失敗！"), std::string::npos);
}

TEST(Database, OldAnimationSetsHoldExactlyFourAnimations) {
  struct Case {
    int version;
    int stored;
    size_t loaded;
    bool renamed;
  } cases[] = {{118, 6, 4, true}, {118, 2, 4, true}, {127, 6, 4, true}, {128, 6, 6, false}, {772, 2, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " with " << c.stored);
    cRecordListFile<cAnimeSetRecord> file;
    file.m_List.resize(1);
    auto& set = file.m_List[0];
    set.m_nOffsetC = 12;
    set.m_Animes.resize(static_cast<size_t>(c.stored));
    for (int i = 0; i < c.stored; ++i) set.m_Animes[static_cast<size_t>(i)].m_Name = "a" + std::to_string(i);
    cRecordListFile<cAnimeSetRecord> back;
    ASSERT_TRUE(back.LoadBytes(FileAsVersion(file, c.version)));
    const auto& animes = back.m_List.at(0).m_Animes;
    ASSERT_EQ(animes.size(), c.loaded);
    EXPECT_EQ(animes[0].m_Name, "a0");
    if (c.loaded < 4) continue;
    EXPECT_EQ(animes[2].m_Name, c.renamed ? Sj("飛行") : "a2");
    EXPECT_EQ(animes[3].m_Name, c.renamed ? Sj("飛行移動") : "a3");
    if (c.stored == 2 && c.renamed) {
      EXPECT_EQ(animes[3].m_Steps.size(), 1u);  // a new animation
    }
    EXPECT_EQ(back.m_List[0].m_nOffsetC, c.version >= 119 ? 12 : 0);
  }
}

TEST(Database, VersionRulesOfEntries) {
  // The int32 of pictures: stored from 151, read as 0 below 153.
  for (int version : {150, 152, 153}) {
    cRecordListFile<cPictureRecord> file;
    file.m_List.resize(1);
    file.m_List[0].m_nExtra = 9;
    std::string bytes = FileAsVersion(file, version);
    cRecordListFile<cPictureRecord> back;
    ASSERT_TRUE(back.LoadBytes(bytes));
    EXPECT_EQ(back.m_List[0].m_nExtra, version >= 153 ? 9 : 0) << version;
    // The picture's int32 is in the layout from 151, yet 152 still reads it as 0.
    EXPECT_EQ(file.m_List[0].DescribeLayout(version).fields.size(), version >= 151 ? 1u : 0u);
  }
  // Bitmaps of 171 have no cell size and use 32-dot cells.
  for (int version : {171, 172}) {
    cRecordListFile<cCharaBmpRecord> file;
    file.m_List.resize(1);
    file.m_List[0].m_nOwnCellSize = 1;
    file.m_List[0].m_nCellSize = 3;
    cRecordListFile<cCharaBmpRecord> back;
    ASSERT_TRUE(back.LoadBytes(FileAsVersion(file, version)));
    // Version 171 stores no cell size, so 32-dot cells are used; from 172 cell size 3 gives 96.
    EXPECT_EQ(back.m_List[0].CellDots(), version >= 172 ? 96 : 32);
  }
  // Sword frames of files before 138 store no mirror switches and keep mirroring.
  {
    cRecordListFile<cSwordTypeRecord> file;
    file.m_List.resize(1);
    file.m_List[0].m_Frames[0].m_nMirrorH = 0;
    file.m_List[0].m_Frames[0].m_nTime = 4;
    cRecordListFile<cSwordTypeRecord> back;
    ASSERT_TRUE(back.LoadBytes(FileAsVersion(file, 137)));
    // A file from 137 has no mirror switch, so the loaded frame keeps 1 while the stored time 4
    // still arrives.
    EXPECT_EQ(back.m_List[0].m_Frames[0].m_nMirrorH, 1);
    EXPECT_EQ(back.m_List[0].m_Frames[0].m_nTime, 4);
  }
  // Effects of 510 and older get the roughness defaults of their kind.
  struct EffCase {
    bool screen;
    int kind, param, value510, value511;
  } effs[] = {{false, 4, 4, 2, 0}, {false, 5, 4, 2, 0}, {false, 10, 3, 2, 0}, {false, 6, 4, 0, 0},
              {true, 6, 4, 8, 0},  {true, 7, 4, 10, 0}, {true, 10, 3, 8, 0}};
  // Up to 510 the roughness parameter (index 4, or 3 for kind 10) takes a default by kind:
  // character kinds 4, 5 and 10 get 2 and kind 6 gets 0; screen kinds 6 and 10 get 8 and kind 7
  // gets 10. From 511 the stored 0 is read back.
  for (const EffCase& e : effs) {
    for (int version : {510, 511}) {
      SCOPED_TRACE(testing::Message() << e.screen << " kind " << e.kind << " v" << version);
      // The generic lambda takes the file by value, so one body serves both effect record types,
      // and decltype gives the reading file the same type.
      auto check = [&](auto file) {
        file.m_List.resize(1);
        file.m_List[0].m_nKind = e.kind;
        decltype(file) back;
        ASSERT_TRUE(back.LoadBytes(FileAsVersion(file, version)));
        EXPECT_EQ(back.m_List[0].m_aParam[e.param], version == 510 ? e.value510 : e.value511);
      };
      if (e.screen) {
        check(cRecordListFile<cScrEffectRecord>{});
      } else {
        check(cRecordListFile<cCharaEffectRecord>{});
      }
    }
  }
}

TEST(Database, RuntimeSequences) {
  cAnimeRecord anime;
  anime.m_Steps.resize(3);
  anime.m_Steps[0] = {};
  anime.m_Steps[0].m_nValue = 5;
  anime.m_Steps[0].m_nTime = 2;
  anime.m_Steps[1].m_nValue = 6;
  anime.m_Steps[1].m_nTime = 1;
  anime.m_Steps[1].m_nLock = 1;
  anime.m_Steps[2].m_nValue = 7;
  anime.m_Steps[2].m_nTime = 3;
  // Entry 0 loops and never ends; the others lock from their first locked step and end.
  EXPECT_EQ(AnimeSequence(anime, true), (cAnimSequence{{5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {-2, 0, 1}}));
  // With false each time becomes six frames (2 gives 12, 1 gives 6, 3 gives 18), the lock holds
  // from the first locked step on, and -4 ends; the true case above keeps frames 0, locks every
  // step and loops with -2.
  EXPECT_EQ(AnimeSequence(anime, false), (cAnimSequence{{5, 12, 0}, {6, 6, 1}, {7, 18, 1}, {-4, 0, 0}}));
  cEffectRecord effect;
  effect.m_Frames.resize(2);
  effect.m_Frames[1].m_nValue = 4;
  effect.m_Frames[1].m_nTime = 1;
  // Effect frames convert the same way: time 0 gives 0 frames and time 1 gives 6.
  EXPECT_EQ(EffectSequence(effect, false), (cAnimSequence{{0, 0, 0}, {4, 6, 0}, {-4, 0, 0}}));
  EXPECT_EQ(EffectSequence(effect, true), (cAnimSequence{{0, 0, 1}, {4, 0, 1}, {-2, 0, 1}}));
  cAnimeSetRecord set;
  set.m_Animes[0] = anime;
  auto seqs = AnimeSetSequences(set);
  ASSERT_EQ(seqs.size(), 4u);
  // The set's first sequence keeps the six-frame times but locks every step and loops.
  EXPECT_EQ(seqs[0], (cAnimSequence{{5, 12, 1}, {6, 6, 1}, {7, 18, 1}, {-2, 0, 1}}));
  // A hostile time does not overflow.
  anime.m_Steps[0].m_nTime = INT32_MAX;
  // Six times INT32_MAX would overflow, so the frame count stays at INT32_MAX.
  EXPECT_EQ(AnimeSequence(anime, false)[0].frames, INT32_MAX);

  cDatabase db;
  // BuildRuntimeTables makes one sequence per default animation: entry 0 loops and entry 1 ends.
  db.BuildRuntimeTables();
  ASSERT_EQ(db.m_AnimeSequences.size(), 2u);
  EXPECT_EQ(db.m_AnimeSequences[0].back(), (cAnimSeqStep{-2, 0, 1}));
  EXPECT_EQ(db.m_AnimeSequences[1].back(), (cAnimSeqStep{-4, 0, 0}));
  EXPECT_EQ(db.m_EffectSequences.size(), 2u);
}
