/*
 * Tests reading and writing of stage files through LoadStageBytes, LoadStageFile,
 * cStage::SaveBytes, ToJson and FromJson, mostly against RichStage. I32At and PutI32 read and
 * overwrite a 4-byte integer at a byte offset; the tests use them to inspect the version word at
 * the start and to damage the end marker at the end. Load wraps LoadStageBytes with a fixed
 * display path, which then appears in the expected messages. Failed loads are checked for result
 * code, message and detail. Under HeadlessEnv they are also checked for the report text and close
 * request they cause.
 */
#include "data/stage_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <random>
#include "base/text_codec.h"
#include "data/stage_file_fixtures.h"
#include "test_support.h"

using stage_fixtures::RichStage;
using testing_support::HeadlessEnv;
using testing_support::ScratchDir;

namespace {

// memcpy reads the four bytes at any offset, aligned or not, in host byte order.
int32_t I32At(const std::string& bytes, size_t pos) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + pos, 4);
  return v;
}

void PutI32(std::string& bytes, size_t pos, int32_t v) { std::memcpy(bytes.data() + pos, &v, 4); }

// requirePlayer defaults to true. Passing false is how tools read a stage without a player, as the
// no-player test shows.
cStageLoad Load(const std::string& bytes, cStage& s, bool requirePlayer = true) {
  cStageLoadOptions o;
  o.requirePlayer = requirePlayer;
  return LoadStageBytes(bytes, "data\\stg4\\s.stg4_000", s, o);
}

TEST(Stage, BuilderStageRoundTripsThroughReadWriteAndJson) {
  const std::string bytes = RichStage().Bytes();
  // The first word is the version written, 772 for the current layout; the last four bytes hold
  // the end marker.
  ASSERT_EQ(I32At(bytes, 0), 772);
  EXPECT_EQ(I32At(bytes, bytes.size() - 4), kStageEndMarker);

  cStage s;
  cStageLoad r = Load(bytes, s);
  ASSERT_TRUE(r.ok()) << r.message << " / " << r.detail;
  // Byte equality after loading and saving again shows that nothing was dropped or normalised.
  EXPECT_EQ(s.SaveBytes(), bytes);

  // Through the text form as the tool prints it.
  Json j;
  s.ToJson(j);
  Json back = Json::parse(j.dump(1));
  cStage t;
  std::string err;
  ASSERT_TRUE(t.FromJson(back, err)) << err;
  EXPECT_EQ(t.SaveBytes(), bytes);

  // What came back is what was built.
  EXPECT_EQ(SjisToUtf8(s.m_Header.m_Name), "テストステージ「一」");
  EXPECT_EQ(s.m_Header.m_dGravity, 0.35);
  // The 30 filled cells plus the single jump block.
  EXPECT_EQ(s.m_Blocks.size(), 31u);
  ASSERT_EQ(s.m_Charas.size(), 2u);
  EXPECT_EQ(s.m_Charas[0].m_nPlacement, -1);
  ASSERT_EQ(s.m_Charas[0].m_Flows.size(), 3u);
  const cFlowCmd& shot = s.m_Charas[0].m_Flows[2].m_Cmds[0];
  ASSERT_TRUE(shot.m_Shot && shot.m_CondList && !shot.m_Move);
  EXPECT_EQ(shot.m_Shot->m_nPower, -123456);
  EXPECT_EQ(shot.m_Shot->m_aFormationValues[2], -7);
  EXPECT_EQ(shot.m_CondList->m_Conds.at(0).m_nValue, -99);
  EXPECT_EQ(SjisToUtf8(s.m_Charas[0].m_Flows[1].m_Memo), "ジャンプ");
  ASSERT_EQ(s.m_Items.at(0).m_Cmds.size(), 2u);
  EXPECT_EQ(s.m_Items[0].m_Cmds[1].m_Flows.at(0).m_Cmds.at(0).m_Move->m_dBrakeFactor, -0.25);
  EXPECT_EQ(SjisToUtf8(s.m_VarNames.at(0).m_Name), "スコア倍率");
  // The list holds 1000 entries even though the builder named only two.
  EXPECT_EQ(s.m_VarNames.size(), 1000u);
}

TEST(Stage, JsonCarriesTextsAsUtf8AndFieldNames) {
  cStage s = RichStage().Build();
  Json j;
  s.ToJson(j);
  EXPECT_EQ(j["header"]["name"], "テストステージ「一」");
  EXPECT_EQ(j["header"]["hitCheckLevel"], 13);
  // The builder never sets subSteps directly; it follows from HitLevel(13). Levels 11 to 19 map to
  // the level minus 10, so 13 gives 3.
  EXPECT_EQ(j["header"]["subSteps"], 3);
  EXPECT_EQ(j["charas"][0]["flows"][0]["cmds"][0]["move"]["speed"], 30);
  // A command block that is absent is written as JSON null.
  EXPECT_TRUE(j["charas"][0]["flows"][0]["cmds"][0]["shot"].is_null());
  EXPECT_EQ(j["endMarker"], kStageEndMarker);
  // A byte that is not valid Shift-JIS survives the text form.
  s.m_Header.m_Name = std::string("a\xFF\x81", 3);
  // The bytes are saved before ToJson, so the comparison is against the raw name and not a
  // re-encoded one.
  const std::string bytes = s.SaveBytes();
  s.ToJson(j);
  cStage t;
  std::string err;
  ASSERT_TRUE(t.FromJson(Json::parse(j.dump()), err)) << err;
  EXPECT_EQ(t.SaveBytes(), bytes);
  // Doubles keep every bit, a value JSON has no number for included.
  s.m_Backgrounds[1].m_dOffsetX = std::numeric_limits<double>::quiet_NaN();
  s.m_Backgrounds[1].m_dOffsetY = -0.0;
  s.m_Backgrounds[1].m_dRateX = 0.1 + 0.2;
  const std::string withDoubles = s.SaveBytes();
  s.ToJson(j);
  ASSERT_TRUE(t.FromJson(Json::parse(j.dump()), err)) << err;
  EXPECT_EQ(t.SaveBytes(), withDoubles);
  // A changed end marker is refused rather than written.
  j["endMarker"] = 5;
  EXPECT_FALSE(t.FromJson(j, err));
}

TEST(Stage, EndMarkerIsCheckedFromVersion174) {
  HeadlessEnv env;
  const std::string good = RichStage().Bytes();
  std::string bad = good;
  // Overwrites only the end marker; the rest of the file is valid.
  PutI32(bad, bad.size() - 4, 42);
  cStage s;
  cStageLoad r = Load(bad, s);
  EXPECT_EQ(r.result, cStageLoad::kDamaged);
  EXPECT_EQ(r.message, "ステージファイル data\\stg4\\s.stg4_000 が破損しています！");
  // ReportStageLoad returns false for a failed load, shows exactly one platform message and sets
  // the close request.
  EXPECT_FALSE(ReportStageLoad(r));
  EXPECT_TRUE(CloseRequested());
  EXPECT_NE(env.ReportText().find("が破損しています！"), std::string::npos);
  ASSERT_EQ(env.platform().Messages().size(), 1u);
}

TEST(Stage, PlayerIsTheFirstPlayerSideCharacterWithAGraphic) {
  cStageBuilder b(10, 10);
  b.Chara(1, 1, EnemyDef(2));
  b.Player(2, 1, PlayerDef(0));  // no graphic: cannot be the player
  b.Player(3, 1, PlayerDef(5));
  b.Player(4, 1, PlayerDef(6));
  cStage s = b.Build();
  // Index 0 is an enemy, and index 1 is player-side but has graphic 0. Index 2 is the first
  // player-side character with a graphic (5), so it wins over index 3.
  EXPECT_EQ(s.FindPlayer(), 2);

  cStageBuilder none(10, 10);
  none.Chara(1, 1, EnemyDef(2));
  none.Player(2, 1, PlayerDef(0));
  HeadlessEnv env;
  cStage t;
  cStageLoad r = Load(none.Bytes(), t);
  EXPECT_EQ(r.result, cStageLoad::kNoPlayer);
  EXPECT_EQ(r.message, "主人公が配置されていないのでプレイできません！");
  // kNoPlayer is decided after the whole stage has been read, unlike a bad map size, which stops
  // at the header.
  EXPECT_EQ(t.m_Charas.size(), 2u);  // the stage itself was read
  EXPECT_FALSE(ReportStageLoad(r));
  EXPECT_TRUE(CloseRequested());
  // Tools read such a stage without complaint.
  EXPECT_TRUE(Load(none.Bytes(), t, false).ok());
}

TEST(Stage, PaletteHeadsAreTheEmptyEntriesAfterLoading) {
  cStage s = RichStage().Build();
  // Fills entry 0 of each palette with junk. After loading it comes back as a fixed empty head,
  // while entry 1 keeps its graphic 7.
  s.m_BlockPalette[0].m_nGraphic = 9;
  s.m_BlockPalette[0].m_Name = "junk";
  s.m_BlockPalette[0].m_Switches.assign(3, 7);
  s.m_CharaPalette[0].m_nSide = 0;
  s.m_CharaPalette[0].m_Flows.push_back(FlowOn(0).Then(WaitCmd(1)));
  s.m_ItemPalette[0].m_nZ = 1;
  s.m_ItemPalette[0].m_nPickupDisplay = 0;
  cStage t;
  ASSERT_TRUE(Load(s.SaveBytes(), t).ok());
  const cBlockDef& b = t.m_BlockPalette[0];
  EXPECT_EQ(b.m_nGraphic, 0);
  EXPECT_EQ(b.m_nSolid, 1);
  EXPECT_EQ(b.m_nPassFaction, 255);
  // Switch rows have fixed lengths after loading: 11 for blocks, 37 for characters and 13 for
  // items.
  EXPECT_EQ(b.m_Switches, std::vector<uint8_t>(11, 0));
  EXPECT_TRUE(b.m_Name.empty());
  const cCharaDef& c = t.m_CharaPalette[0];
  EXPECT_EQ(c.m_nSide, 1);
  EXPECT_EQ(c.m_nMaxLife, 10);
  EXPECT_EQ(c.m_nStop, 10);
  EXPECT_EQ(c.m_nZ, 3);
  EXPECT_EQ(c.m_nGraphicKind, 1);
  EXPECT_EQ(c.m_nFaction, 1);
  EXPECT_EQ(c.m_nSize, 1);
  EXPECT_EQ(c.m_nCommandFacing, 1);
  EXPECT_EQ(c.m_nStartEffectRepeat, 1);
  EXPECT_EQ(c.m_nSetting45, 1);
  EXPECT_EQ(c.m_Switches.size(), 37u);
  EXPECT_TRUE(c.m_Flows.empty());
  const cItemDef& i = t.m_ItemPalette[0];
  EXPECT_EQ(i.m_nGraphicKind, 2);
  EXPECT_EQ(i.m_nZ, 6);
  EXPECT_EQ(i.m_nPickupDisplay, 1);
  EXPECT_EQ(i.m_nSetting12, 1);
  EXPECT_EQ(i.m_Switches, std::vector<uint8_t>(13, 0));
  // The other entries are untouched.
  EXPECT_EQ(t.m_BlockPalette.at(1).m_nGraphic, 7);

  // Empty palettes are given their head.
  s.m_BlockPalette.clear();
  s.m_CharaPalette.clear();
  s.m_ItemPalette.clear();
  ASSERT_TRUE(Load(s.SaveBytes(), t).ok());
  EXPECT_EQ(t.m_BlockPalette.size(), 1u);
  EXPECT_EQ(t.m_CharaPalette.size(), 1u);
  EXPECT_EQ(t.m_ItemPalette.size(), 1u);
}

// Levels 1 to 10 give that many sub-steps and a speed limit of 6 per level. Levels 11 to 19 give
// the level minus 10 sub-steps and a limit of 60. Any other level is reported and clamped to 1 or
// 10. For level 5: 5 sub-steps, limit 30, 6 per sub-step, and gravity 0.9 / 25 = 0.036 per
// sub-step.
TEST(Stage, HitCheckLevelGivesSubStepsAndLimits) {
  struct Case {
    int level, subSteps;
    double speedLimit;
    bool reported;
  } cases[] = {
      {1, 1, 6, false},  {10, 10, 60, false}, {11, 1, 60, false}, {19, 9, 60, false}, {5, 5, 30, false},
      {0, 1, 6, true},   {-4, 1, 6, true},    {20, 10, 60, true}, {1000, 10, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    HeadlessEnv env;
    cStageHeader h;
    h.m_nHitCheckLevel = c.level;
    h.m_dGravity = 0.9;
    EXPECT_EQ(h.DeriveHitCheck(), c.subSteps);
    EXPECT_EQ(h.m_nHitCheckLevel, c.level);  // kept as stored
    EXPECT_EQ(h.m_nSubSteps, c.subSteps);
    EXPECT_EQ(h.m_dSubSteps, c.subSteps);
    EXPECT_EQ(h.m_dSubStepsSquared, c.subSteps * c.subSteps);
    EXPECT_EQ(h.m_dSpeedLimit, c.speedLimit);
    EXPECT_EQ(h.m_dSpeedLimitPerSubStep, c.speedLimit / c.subSteps);
    EXPECT_EQ(h.m_dGravityPerSubStep, 0.9 / (c.subSteps * c.subSteps));
    EXPECT_EQ(h.m_nSubStepsPer8Frames, 8 * c.subSteps);
    EXPECT_EQ(env.ReportText().find("hit-check level") != std::string::npos, c.reported);
  }
}

TEST(Stage, UnusableMapSizesAreRefusedWhenRead) {
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{1, 1, true},       {-1, 10, false},   {10, 0, false},       {10, INT32_MIN, false},
               {40000, 10, false}, {5000, 4000, false}, {kMaxMapSide, 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    cStageBuilder b(c.w, c.h);
    b.Player(0, 0);
    cStage s;
    cStageLoad r = Load(b.Bytes(), s);
    EXPECT_EQ(r.ok(), c.ok) << r.detail;
    if (!c.ok) {
      EXPECT_EQ(r.result, cStageLoad::kUnreadable);
      EXPECT_EQ(r.message, "ステージファイル data\\stg4\\s.stg4_000 の読み込みに失敗しました！");
      EXPECT_NE(r.detail.find("map size"), std::string::npos);
      // No characters were read, so the load stopped at the map size and never reached the lists.
      EXPECT_TRUE(s.m_Charas.empty());  // stopped before the lists
    }
  }
}

TEST(Stage, TruncatedOrDamagedFilesFailCleanly) {
  cStageBuilder b = RichStage();
  const std::string bytes = b.Bytes();
  const std::string marker = bytes.substr(bytes.size() - 4);
  // Every cut: with the end word gone the file is damaged; with a good end word put
  // back the reader must notice the missing data itself.
  for (size_t n = 0; n + 4 < bytes.size(); n += (n < 200 ? 1 : 37)) {
    cStage s;
    cStageLoad cut = Load(bytes.substr(0, n), s);
    EXPECT_FALSE(cut.ok()) << n;
    cStage t;
    cStageLoad patched = Load(bytes.substr(0, n) + marker, t);
    // Below four bytes there is no complete version word, so only the failure of the plain cut is
    // checked.
    if (n >= 4) {
      EXPECT_EQ(patched.result, cStageLoad::kUnreadable) << n;
      EXPECT_FALSE(patched.detail.empty());
    }
  }
  // Damaged bytes anywhere: never a crash, a hang or a huge allocation.
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    std::string d = bytes;
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) {
      // Positions run from 4 to size - 5, so the version word and the end marker stay intact and
      // the damage lands inside the body.
      size_t pos = 4 + rng() % (d.size() - 8);
      d[pos] = static_cast<char>(rng() & 0xFF);
    }
    cStage s;
    // The result is ignored; the loop only requires each load to return.
    Load(d, s);
  }
}

TEST(Stage, SavedFileIsTheBuiltStage) {
  ScratchDir dir;
  cStageBuilder b = RichStage();
  ASSERT_TRUE(b.Write(dir.path(), "data\\stg4\\s.stg4_000"));
  std::string onDisk = dir.Read("data/stg4/s.stg4_000");
  EXPECT_EQ(onDisk, b.Bytes());
  cStage s;
  cStageLoad r = LoadStageFile(dir.path() / "data/stg4/s.stg4_000", "data\\stg4\\s.stg4_000", s);
  EXPECT_TRUE(r.ok()) << r.detail;
  // A target path that leads out of the folder is refused by Write.
  EXPECT_FALSE(b.Write(dir.path(), "..\\escape.stg4_000"));
  cStage missing;
  // For a missing file the message names the display path passed in, not the real file path.
  r = LoadStageFile(dir.path() / "nothing", "data\\stg4\\x.stg4_000", missing);
  EXPECT_EQ(r.result, cStageLoad::kUnreadable);
  EXPECT_EQ(r.message, "ステージファイル data\\stg4\\x.stg4_000 の読み込みに失敗しました！");
}

}  // namespace
