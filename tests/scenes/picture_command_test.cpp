// The picture command: pictures decoded once per stage, their placement, scales that draw
// nothing or more than the screen, removal of all pictures, paths that leave the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>

#include "authoring/stage_builder.h"
#include "base/report.h"
#include "data/database.h"
#include "engine/world_fixture.h"
#include "graphics/bmp.h"
#include "graphics/surface.h"
#include "scenes/overlay_draw.h"
#include "scenes/presentation_commands.h"
#include "scenes/stage_pictures.h"
#include "test_support.h"

using namespace stage_test;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x404040;

cFlowCmd PictureCmd(std::map<int, int32_t> set) {
  std::vector<int32_t> p(15, 0);
  for (auto [i, v] : set) p[static_cast<size_t>(i)] = v;
  p[7] = set.count(7) ? set[7] : 100;
  return Cmd(32, p);
}

struct PictureEnv {
  PictureEnv() : saved(Database().m_Pictures) {
    // A 4 x 2 picture: red, green, blue, red on top; all blue below.
    std::vector<uint32_t> pal(256, 0);
    pal[1] = kRed;
    pal[2] = kGreen;
    pal[3] = kBlue;
    pal[4] = 0xFF00FF;  // the transparent colour
    const auto bytes = EncodeBmp8(4, 2, pal, {1, 2, 3, 1, 3, 3, 3, 3});
    dir.Write("bmp/pic.bmp", std::string(bytes.begin(), bytes.end()));
    dir.Write("outside.bmp", std::string(bytes.begin(), bytes.end()));
    auto& list = Database().m_Pictures;
    list.resize(4);
    list[1].m_File = "bmp\\pic.bmp";
    list[2].m_File = "..\\outside.bmp";
    list[3].m_File = "bmp\\missing.bmp";
    DDINITPARAMS p;
    p.szProjectDir = (dir / "proj").string();
    std::filesystem::create_directories(dir / "proj" / "bmp");
    std::filesystem::rename(dir / "bmp" / "pic.bmp", dir / "proj" / "bmp" / "pic.bmp");
    ok = DDInit(p);
    DDSetTransmit(255, 0, 255);
    DDPALENTRY* cp = DDGetCommonPalette();
    cp[5] = DDPALENTRY{0x40, 0x40, 0x40, 1};
  }
  ~PictureEnv() {
    StagePictures().Clear();
    Database().m_Pictures = saved;
    DDRelease();
    ResetCloseRequest();
  }
  std::string Project() const { return (dir / "proj").string(); }
  uint32_t Pixel(int x, int y) const { return DDGetPixelARGB(DDGetBackBuffer(), x, y) & 0xFFFFFF; }
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir;
  std::vector<cPictureRecord> saved;
  bool ok = false;
};

// A stage of the player alone, seen from the map's top-left corner.
Stage PlayerOnly() {
  Stage s(30, 15);
  s.Player(4, 11);
  return s;
}
struct sPlayerWorld {
  Stage s = PlayerOnly();
  World t{s};
  sPlayerWorld() {
    t.w.m_Camera[0].m_dPos = 0;
    t.w.m_Camera[1].m_dPos = 0;
  }
};

TEST(PictureCommand, DecodedOnceAsTheStageBeginsAndDrawnAtItsScale) {
  PictureEnv e;
  ASSERT_TRUE(e.ok);
  Stage s(30, 15);
  s.Player(4, 11);
  s.Com(10, 11);
  sStageScripts scripts;
  scripts.charaFlows = {{}, {FlowOn(kTrigAlways).Then(PictureCmd({{0, 1}})).Then(PictureCmd({{0, 1}, {7, 300}}))}};
  StagePictures().Begin(&scripts, e.Project(), false);
  EXPECT_EQ(StagePictures().Loads(), 1);
  World t(s);
  t.w.m_Camera[0].m_dPos = 0;
  t.w.m_Camera[1].m_dPos = 0;
  cPresentFlowEngine engine;
  cChara& c = *t.w.m_Charas[0];
  // Screen coordinates (mode 3): block (1, 1) plus (2, 3) dots; at 100 %, 300 % and 0 %.
  engine.Picture(t.w, c, PictureCmd({{0, 1}, {1, 3}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 1}}));
  engine.Picture(t.w, c, PictureCmd({{0, 1}, {1, 3}, {2, 5}, {3, 5}, {6, 1}, {7, 300}}));
  engine.Picture(t.w, c, PictureCmd({{0, 1}, {1, 3}, {2, 9}, {3, 9}, {6, 1}, {7, 0}}));
  engine.Picture(t.w, c, PictureCmd({{0, 1}, {1, 3}, {2, 9}, {3, 11}, {6, 1}, {7, -50}}));
  EXPECT_EQ(StagePictures().Loads(), 1);  // not decoded again by the commands
  ASSERT_EQ(t.w.m_Overlays.m_List.size(), 4u);
  EXPECT_EQ(t.w.m_Overlays.m_List[1].w, 12);
  EXPECT_EQ(t.w.m_Overlays.m_List[1].h, 6);
  cOverlayDrawer drawer;
  DDClear(DDGetBackBuffer(), 5);
  drawer.Draw(t.w.m_Overlays, DDGetBackBuffer(), 1);
  EXPECT_EQ(e.Pixel(34, 35), kRed);
  EXPECT_EQ(e.Pixel(35, 35), kGreen);
  EXPECT_EQ(e.Pixel(37, 36), kBlue);
  EXPECT_EQ(e.Pixel(38, 35), kGrey);
  // 300 %: each dot three.
  EXPECT_EQ(e.Pixel(160, 160), kRed);
  EXPECT_EQ(e.Pixel(162, 162), kRed);
  EXPECT_EQ(e.Pixel(163, 160), kGreen);
  EXPECT_EQ(e.Pixel(171, 163), kBlue);
  EXPECT_EQ(e.Pixel(172, 160), kGrey);
  // 0 % and -50 %: nothing.
  for (int y = 288; y < 360; ++y)
    for (int x = 288; x < 300; ++x) ASSERT_EQ(e.Pixel(x, y), kGrey) << x << "," << y;
  // Layer 0 draws none of these.
  DDClear(DDGetBackBuffer(), 5);
  drawer.Draw(t.w.m_Overlays, DDGetBackBuffer(), 0);
  EXPECT_EQ(e.Pixel(34, 35), kGrey);
  // Picture 0 without replacement takes every picture down.
  engine.Picture(t.w, c, PictureCmd({}));
  EXPECT_TRUE(t.w.m_Overlays.m_List.empty());
}

TEST(PictureCommand, CommandsNeverDecodeWhateverRunsThemOrRewritesThem) {
  PictureEnv e;
  ASSERT_TRUE(e.ok);
  sPlayerWorld world;
  World& t = world.t;
  cPresentFlowEngine engine;
  cChara& c = *t.w.Player();
  struct sCase {
    const char* what;
    std::function<void(sStageScripts&, const cFlowCmd&)> name;  // where the stage names the command
  };
  const sCase cases[] = {
      {"a placed character's flow", [](sStageScripts& sc, const cFlowCmd& cmd) { sc.charaFlows = {{FlowOn(kTrigAlways).Then(cmd)}}; }},
      {"a placed item", [](sStageScripts& sc, const cFlowCmd& cmd) { sc.itemCmds = {{cmd}}; }},
      {"a character summoned from the common palette",
       [](sStageScripts& sc, const cFlowCmd& cmd) { sc.palettes[0].charaFlows = {{}, {FlowOn(kTrigAlways).Then(cmd)}}; }},
      {"a character summoned from the stage's palette",
       [](sStageScripts& sc, const cFlowCmd& cmd) { sc.palettes[1].charaFlows = {{FlowOn(kTrigAlways).Then(cmd)}}; }},
      {"an item of the common palette", [](sStageScripts& sc, const cFlowCmd& cmd) { sc.palettes[0].itemCmds = {{cmd}}; }},
  };
  for (const sCase& k : cases) {
    SCOPED_TRACE(k.what);
    const cFlowCmd cmd = PictureCmd({{0, 1}, {1, 3}, {6, 1}, {13, 5}});
    sStageScripts scripts;
    k.name(scripts, cmd);
    StagePictures().Begin(&scripts, e.Project(), false);
    EXPECT_EQ(StagePictures().Loads(), 1);
    // Arrange rules rewrite what they may of a picture command (its ID, place and scale,
    // every entry of its list) before it runs: it still shows the decoded picture.
    cFlowCmd run = cmd;
    const auto& params = ArrangeableParams(32);
    for (size_t i = 0; i < params.size(); ++i)
      ApplyArrangeRule(run, 32, sArrangeRule{32, static_cast<int32_t>(i), 1, 0, 0}, [](int, int, int64_t& v) {
        v = 2;
        return true;
      });
    EXPECT_EQ(run.m_Params[0], 1);
    EXPECT_EQ(run.m_Params[13], 7);
    t.w.m_Overlays.Clear();
    engine.Picture(t.w, c, run);
    ASSERT_EQ(t.w.m_Overlays.m_List.size(), 1u);
    EXPECT_EQ(t.w.m_Overlays.m_List[0].w, 4 * 102 / 100);
    EXPECT_EQ(StagePictures().Loads(), 1);  // the command decoded nothing
    EXPECT_EQ(StagePictures().Unprepared(), 0);
  }
  // A picture the stage never named is not read in the middle of play: it shows nothing.
  StagePictures().Begin(nullptr, e.Project(), false);
  t.w.m_Overlays.Clear();
  engine.Picture(t.w, c, PictureCmd({{0, 1}, {1, 3}, {6, 1}}));
  EXPECT_EQ(StagePictures().Loads(), 0);
  EXPECT_EQ(StagePictures().Unprepared(), 1);
  ASSERT_EQ(t.w.m_Overlays.m_List.size(), 1u);
  EXPECT_EQ(t.w.m_Overlays.m_List[0].w, 0);
}

TEST(PictureCommand, HugeScalesAreCutAtTheScreen) {
  PictureEnv e;
  ASSERT_TRUE(e.ok);
  sPlayerWorld world;
  World& t = world.t;
  sStageScripts scripts;
  scripts.itemCmds = {{PictureCmd({{0, 1}})}};
  StagePictures().Begin(&scripts, e.Project(), false);
  cPresentFlowEngine engine;
  cOverlayDrawer drawer;
  struct sCase {
    int scale, bx, ox;
    uint32_t left, right;
  } cases[] = {
      // 2,000,000,000 %: one dot of the picture covers far more than the screen.
      {2000000000, 0, 0, kRed, kRed},
      // 100,000 %: a dot is 1000 wide; starting 1500 left of the screen shows green,
      // then blue from x = 500.
      {100000, 0, -1500, kGreen, kBlue},
      // Starting right of the screen or far left of it: nothing.
      {100000, 21, 0, kGrey, kGrey},
      {100000, 0, -4000, kGrey, kGrey},
  };
  for (const sCase& k : cases) {
    t.w.m_Overlays.Clear();
    engine.Picture(t.w, *t.w.Player(), PictureCmd({{0, 1}, {1, 3}, {2, k.bx}, {4, k.ox}, {6, 1}, {7, k.scale}}));
    DDClear(DDGetBackBuffer(), 5);
    drawer.Draw(t.w.m_Overlays, DDGetBackBuffer(), 1);
    EXPECT_EQ(e.Pixel(0, 0), k.left) << k.scale << " " << k.ox;
    EXPECT_EQ(e.Pixel(639, 0), k.right) << k.scale << " " << k.ox;
  }
}

TEST(PictureCommand, PicturesOutsideTheProjectOrMissingAreRefused) {
  PictureEnv e;
  ASSERT_TRUE(e.ok);
  sStageScripts scripts;
  scripts.itemCmds = {{PictureCmd({{0, 2}}), PictureCmd({{0, 3}}), PictureCmd({{0, 99}})}};
  StagePictures().Begin(&scripts, e.Project(), true);
  EXPECT_EQ(StagePictures().Get(2), nullptr);  // "..\outside.bmp"
  EXPECT_EQ(StagePictures().Get(3), nullptr);  // not there
  EXPECT_EQ(StagePictures().Get(0), nullptr);
  EXPECT_EQ(StagePictures().Get(99), nullptr);
  EXPECT_EQ(StagePictures().Loads(), 0);
  EXPECT_FALSE(CloseRequested());
  // Without the headless allowance a picture that cannot be loaded asks to close when a
  // command first shows it, not before: a stage that never shows it plays on.
  scripts.itemCmds = {{PictureCmd({{0, 3}}), PictureCmd({{0, 2}})}};
  StagePictures().Begin(&scripts, e.Project(), false);
  EXPECT_FALSE(CloseRequested());
  EXPECT_EQ(StagePictures().Get(3), nullptr);
  EXPECT_TRUE(CloseRequested());
  ASSERT_FALSE(e.env.platform().Messages().empty());
  EXPECT_EQ(e.env.platform().Messages().back().text, "bmp\\missing.bmp 読み込み失敗！");
  ResetCloseRequest();
  EXPECT_EQ(StagePictures().Get(3), nullptr);  // told once
  EXPECT_FALSE(CloseRequested());
  EXPECT_EQ(StagePictures().Get(2), nullptr);  // "..\outside.bmp"
  EXPECT_TRUE(CloseRequested());
}

}  // namespace

namespace {

// Effect 1 of the effect database drawn from the picture's 2 x 2 cells, one frame a
// (pattern, tenths) pair; the database as it was comes back when the fixture goes.
struct sPicEffectDb {
  explicit sPicEffectDb(std::initializer_list<std::pair<int, int>> frames) : saved(Database().m_Effects) {
    auto& effects = Database().m_Effects;
    effects.resize(2);
    effects[1].m_Bmp = "bmp\\pic.bmp";
    effects[1].m_nWidth = 2;
    effects[1].m_nHeight = 2;
    effects[1].m_Frames.resize(frames.size());
    size_t i = 0;
    for (const auto& [pattern, tenths] : frames) {
      effects[1].m_Frames[i].m_nValue = pattern;
      effects[1].m_Frames[i].m_nTime = tenths;
      ++i;
    }
    Database().BuildRuntimeTables();
  }
  ~sPicEffectDb() {
    Database().m_Effects = saved;
    Database().BuildRuntimeTables();
  }
  sPicEffectDb(const sPicEffectDb&) = delete;
  sPicEffectDb& operator=(const sPicEffectDb&) = delete;
  std::vector<cEffectRecord> saved;
};

TEST(EffectCommand, PlaysItsFramesAtItsPlaceThenGoesAndMayHoldTheStage) {
  PictureEnv e;
  ASSERT_TRUE(e.ok);
  // Effect 1: the picture's two 2 x 2 cells, pattern 1 for a tenth, then pattern 0 for two.
  sPicEffectDb effect({{1, 1}, {0, 2}});
  StagePictures().Begin(nullptr, e.Project(), false);
  EXPECT_EQ(StagePictures().Loads(), 1);
  sPlayerWorld world;
  World& t = world.t;
  cPresentFlowEngine engine;
  // Screen block (2, 2) at 250 %: 5 x 5 dots (2 x 250 / 100 = 5).
  std::vector<int32_t> p{1, 3, 2, 2, 0, 0, 250, 1};
  engine.Effect(t.w, *t.w.Player(), Cmd(29, p));
  ASSERT_EQ(t.w.m_Overlays.m_Effects.size(), 1u);
  EXPECT_EQ(t.w.m_Overlays.m_Effects[0].w, 5);
  ASSERT_EQ(t.w.m_Overlays.m_Waits.size(), 1u);
  EXPECT_EQ(t.w.m_Overlays.m_Waits[0].frames, 18);  // (1 + 2) tenths
  DDClear(DDGetBackBuffer(), 5);
  DrawEffectRuns(t.w.m_Overlays, DDGetBackBuffer(), 0, 0);
  EXPECT_EQ(e.Pixel(64, 64), kBlue);  // cell 1: blue, red over blue, blue
  EXPECT_EQ(e.Pixel(69, 64), kGrey);
  // Each frame steps the effects after play and then draws them; the frame an effect
  // starts in draws its first pattern before it takes a step, so every pattern shows for
  // all of its frames.
  int drawn = 0;
  std::vector<uint32_t> shown;
  for (int f = 0; f < 100; ++f) {
    t.w.m_Overlays.AdvanceEffects();
    if (t.w.m_Overlays.m_Effects.empty()) break;
    ++drawn;
    DDClear(DDGetBackBuffer(), 5);
    DrawEffectRuns(t.w.m_Overlays, DDGetBackBuffer(), 0, 0);
    shown.push_back(e.Pixel(64, 64));
  }
  EXPECT_EQ(drawn, 18);  // (1 + 2) tenths
  ASSERT_EQ(shown.size(), 18u);
  EXPECT_EQ(std::count(shown.begin(), shown.begin() + 6, kBlue), 6);   // cell 1 for a tenth
  EXPECT_EQ(std::count(shown.begin() + 6, shown.end(), kRed), 12);     // cell 0 for two
  // Effect 0 takes every running effect away; an unknown number starts nothing.
  engine.Effect(t.w, *t.w.Player(), Cmd(29, {1, 0, 0, 0, 0, 0, 100, 0}));
  engine.Effect(t.w, *t.w.Player(), Cmd(29, {7, 0, 0, 0, 0, 0, 100, 0}));
  EXPECT_EQ(t.w.m_Overlays.m_Effects.size(), 1u);
  engine.Effect(t.w, *t.w.Player(), Cmd(29, {0}));
  EXPECT_TRUE(t.w.m_Overlays.m_Effects.empty());
}


TEST(EffectCommand, OnlyTheEffectWaitedForPlaysWhileTheStageWaits) {
  PictureEnv e;
  ASSERT_TRUE(e.ok);
  sPicEffectDb effect({{0, 2}});  // 12 frames
  Stage s(30, 15);
  s.Player(4, 11);
  World t(s);
  cPresentFlowEngine engine;
  cOverlayList& list = t.w.m_Overlays;
  // A message waiting for the key, then one effect that goes on its way and one the
  // stage waits for, all asked for in one play frame.
  sOverlay m;
  m.kind = OVERLAY_MESSAGE;
  m.text = "wait";
  m.timeMode = OVERLAY_UNTIL_KEY;
  m.uid = list.NewUid();
  sStageWait message;
  message.uid = list.NewUid();
  message.untilKey = true;
  message.overlayUid = m.uid;
  m.waitUid = message.uid;
  list.Measure(m);
  list.Add(m);
  list.AddWait(t.w, message);
  engine.Effect(t.w, *t.w.Player(), Cmd(29, {1, 0, 0, 0, 0, 0, 100, 0}));
  engine.Effect(t.w, *t.w.Player(), Cmd(29, {1, 0, 0, 0, 0, 0, 100, 1}));
  ASSERT_EQ(list.m_Effects.size(), 2u);
  ASSERT_EQ(list.m_Waits.size(), 2u);
  EXPECT_EQ(list.m_Waits[1].effectUid, list.m_Effects[1].uid);
  list.AfterPlayFrame(t.w, 0);  // the frame they start in: drawn, not yet stepped
  EXPECT_EQ(list.m_Effects[0].counter, 0);
  // The message's wait: nothing plays.
  bool key = false;
  for (int f = 0; f < 20; ++f) list.WaitFrame(t.w, 0, key);
  ASSERT_EQ(list.m_Effects.size(), 2u);
  EXPECT_EQ(list.m_Effects[0].counter, 0);
  EXPECT_EQ(list.m_Effects[1].counter, 0);
  list.WaitFrame(t.w, 1, key);
  ASSERT_TRUE(key);
  // The effect's own wait: that effect plays its 12 frames and the wait ends with it;
  // the other stands still.
  int waited = 0;
  while (list.Waiting() && waited < 100) {
    list.WaitFrame(t.w, 0, key);
    ++waited;
  }
  EXPECT_EQ(waited, 12);
  ASSERT_EQ(list.m_Effects.size(), 1u);
  EXPECT_EQ(list.m_Effects[0].counter, 0);
  // Play goes on: the one left plays its frames.
  int played = 0;
  while (!list.m_Effects.empty() && played < 100) {
    list.AfterPlayFrame(t.w, 0);
    ++played;
  }
  EXPECT_EQ(played, 12);
}

}  // namespace
