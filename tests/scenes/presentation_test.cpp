// The presentation commands in play: messages with their replacement by ID, variable
// fields and refresh, and the stage's wait on a message (the stage frozen, the frame
// loop going on, the progress key or the time ending it); backgrounds and sounds.
#include "scenes/presentation_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "authoring/stage_builder.h"
#include "base/text_codec.h"
#include "engine/world_fixture.h"
#include "scenes/stage_play.h"
#include "test_support.h"

using namespace stage_test;

namespace {

cFlowCmd MessageCmd(const char* utf8, std::map<int, int32_t> set) {
  std::vector<int32_t> p(18, 0);
  for (auto [i, v] : set) p[static_cast<size_t>(i)] = v;
  cFlowCmd c = Cmd(kCmdMessage, p);
  c.m_Text = Utf8ToSjis(utf8);
  return c;
}

// A floor, the player at column 4 and a computer character at column 10 running `flows`.
sStageDesc StageWith(std::vector<cFlow> flows) {
  Stage s(30, 15);
  s.Row(12, 0, 29);
  s.Player(4, 11);
  s.Com(10, 11);
  auto scripts = std::make_shared<sStageScripts>();
  scripts->charaFlows = {{}, std::move(flows)};
  s.d.scripts = scripts;
  return s.d;
}

struct PlayRun {
  explicit PlayRun(const sStageDesc& d) : play(d) {
    play.m_bFixedSeed = true;
    play.m_World.m_SoundSink = [this](int n) { sounds.push_back(n); };
  }
  int Step(uint16_t buttons = 0) {
    sFrameInput in;
    in.buttons = buttons;
    return play.Frame(in);
  }
  cOverlayList& List() { return play.m_World.m_Overlays; }
  int64_t Frame() const { return play.m_World.m_nFrame; }
  int Count(int sound) const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound)); }
  cStagePlay play;
  std::vector<int> sounds;
};

// Once (while C1 is 0): a waiting message window, then a code command that marks C2.
cFlow Once(std::vector<cFlowCmd> cmds) {
  cFlowMaker f = FlowOn(kTrigAlways).When(VarCond(1, 1, 0, 0)).Then(CodeCmd("C1 = 1"));
  for (cFlowCmd& c : cmds) f.Then(c);
  return f;
}

sStageDesc WaitingMessage(int timeMode, int tenths = 0) {
  return StageWith({Once({MessageCmd("よろしく", {{6, timeMode}, {7, tenths}, {8, 1}, {14, 1}}), CodeCmd("C2 = 1")})});
}

TEST(PresentationCommands, WaitingMessageFreezesTheStageUntilTheProgressKey) {
  testing_support::HeadlessEnv env;
  PlayRun r(WaitingMessage(OVERLAY_UNTIL_KEY));
  for (int i = 0; i < 20 && r.List().m_List.empty(); ++i) r.Step();
  ASSERT_EQ(r.List().m_List.size(), 1u);
  ASSERT_TRUE(r.List().InWaitLoop());
  EXPECT_EQ(r.Count(11), 1);
  EXPECT_EQ(r.List().m_List[0].text, Utf8ToSjis("よろしく"));
  const int64_t frozen = r.Frame();
  for (int i = 0; i < 30; ++i) EXPECT_EQ(r.Step(), STAGE_PLAY);
  EXPECT_EQ(r.Frame(), frozen);
  EXPECT_EQ(r.play.m_World.m_CommonVars[2], 0);
  // Other buttons do not end it; button 1 does, in a frame that is still frozen.
  r.Step(2);
  EXPECT_TRUE(r.List().Waiting());
  r.Step(0);
  r.Step(1);
  EXPECT_FALSE(r.List().Waiting());
  EXPECT_TRUE(r.List().m_List.empty());
  EXPECT_EQ(r.Frame(), frozen);
  // Play goes on; the button that closed the message does not act in play while held.
  for (int i = 0; i < 5; ++i) r.Step(1);
  EXPECT_EQ(r.Frame(), frozen + 5);
  EXPECT_EQ(r.play.m_nUsedButtons, 0);
  EXPECT_EQ(r.play.m_World.m_CommonVars[2], 1);
  EXPECT_EQ(r.Count(11), 1);
}

// A wait begins as its message command runs: its sound comes before what the rest of the
// frame does (here a character after the player plays sound 20 in the same frame), and
// the frame's other commands still run, for they are not inside the wait.
TEST(PresentationCommands, WaitBeginsAsTheMessageCommandRuns) {
  testing_support::HeadlessEnv env;
  sStageDesc d = WaitingMessage(OVERLAY_UNTIL_KEY);
  auto scripts = std::make_shared<sStageScripts>(*d.scripts);
  // The player shows the waiting message; the computer character, which moves after the
  // player, then sounds once in the same frame.
  std::swap(scripts->charaFlows[0], scripts->charaFlows[1]);
  scripts->charaFlows[1] = {FlowOn(kTrigAlways)
                                .When(VarCond(1, 1, 0, 1))
                                .When(VarCond(1, 3, 0, 0))
                                .Then(CodeCmd("C3 = 1"))
                                .Then(Cmd(kCmdSound, {20}))};
  d.scripts = scripts;
  PlayRun r(d);
  for (int i = 0; i < 20 && r.List().m_List.empty(); ++i) r.Step();
  ASSERT_TRUE(r.List().Waiting());
  const std::vector<int> order(std::find(r.sounds.begin(), r.sounds.end(), 11), r.sounds.end());
  EXPECT_EQ(order, (std::vector<int>{11, 20}));
  EXPECT_EQ(r.play.m_World.m_CommonVars[3], 1);
  EXPECT_EQ(r.Count(11), 1);
  r.Step(0);
  r.Step(1);
  EXPECT_FALSE(r.List().Waiting());
}

TEST(PresentationCommands, ProgressKeyHeldAsTheMessageOpensMustBePressedAgain) {
  testing_support::HeadlessEnv env;
  PlayRun r(WaitingMessage(OVERLAY_UNTIL_KEY));
  for (int i = 0; i < 20 && r.List().m_List.empty(); ++i) r.Step(1);
  ASSERT_TRUE(r.List().Waiting());
  for (int i = 0; i < 10; ++i) r.Step(1);
  EXPECT_TRUE(r.List().Waiting());
  r.Step(0);
  r.Step(1);
  EXPECT_FALSE(r.List().Waiting());
}

TEST(PresentationCommands, TimedWaitFreezesForItsTime) {
  testing_support::HeadlessEnv env;
  PlayRun r(WaitingMessage(OVERLAY_TIMED, 2));  // 12 frames
  for (int i = 0; i < 20 && r.List().m_List.empty(); ++i) r.Step();
  ASSERT_TRUE(r.List().Waiting());
  const int64_t frozen = r.Frame();
  int frozenFrames = 0;
  while (r.Frame() == frozen && frozenFrames < 100) {
    r.Step(1);  // the progress key does not shorten a timed wait
    ++frozenFrames;
  }
  EXPECT_EQ(frozenFrames, 13);  // 12 frames of the wait, then play goes on
  EXPECT_TRUE(r.List().m_List.empty());
  EXPECT_EQ(r.Count(11), 0);  // only a message waiting for the key sounds
}

// A waiting message of a flow run before the stage starts: its wait runs inside the
// set-up, so the message opens and the wait ends before the start banner's first frame.
TEST(PresentationCommands, AStageStartWaitComesBeforeTheBanner) {
  testing_support::HeadlessEnv env;
  const struct {
    int timeMode, tenths;
    int waitFrames;  // frames the wait lasts with no key pressed (-1: until the key)
  } cases[] = {{OVERLAY_UNTIL_KEY, 0, -1}, {OVERLAY_TIMED, 2, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeMode);
    sStageDesc d = StageWith({FlowOn(kTrigStageStart)
                                  .Then(Concurrent(MessageCmd("ようこそ", {{6, c.timeMode}, {7, c.tenths}, {8, 1}, {14, 1}})))});
    d.banner = 1;
    PlayRun r(d);
    EXPECT_EQ(r.Step(), STAGE_BANNER);  // set-up
    ASSERT_TRUE(r.List().Waiting());
    ASSERT_EQ(r.List().m_List.size(), 1u);
    // The message opens in the wait's frames, the banner standing still.
    int frames = 0;
    while (r.List().Waiting() && frames < 30) {
      EXPECT_EQ(r.Step(), STAGE_BANNER);
      EXPECT_EQ(r.play.m_nStep, 0);
      ++frames;
      if (frames == 10 && c.timeMode == OVERLAY_UNTIL_KEY) {
        ASSERT_EQ(r.List().m_List.size(), 1u);
        EXPECT_GT(r.List().m_List[0].zoom, 9);  // fully open
      }
    }
    if (c.waitFrames < 0) {
      EXPECT_EQ(frames, 30);
      r.Step(1);
      EXPECT_FALSE(r.List().Waiting());
    } else {
      EXPECT_EQ(frames, c.waitFrames);
    }
    EXPECT_TRUE(r.List().m_List.empty());
    EXPECT_EQ(r.Count(11), c.timeMode == OVERLAY_UNTIL_KEY ? 1 : 0);
    // Then the banner's 80 frames, then play.
    int banner = 0;
    while (r.Step() == STAGE_BANNER && banner < 200) ++banner;
    EXPECT_EQ(banner, 79);
    EXPECT_EQ(r.Frame(), 0);
  }
}

TEST(PresentationCommands, FollowingMessagesNeitherSoundNorZoom) {
  testing_support::HeadlessEnv env;
  PlayRun r(StageWith({Once({MessageCmd("いち", {{8, 1}, {14, 1}}), MessageCmd("に", {{8, 1}, {14, 1}})})}));
  for (int i = 0; i < 20 && r.List().m_List.empty(); ++i) r.Step();
  ASSERT_EQ(r.List().m_List.size(), 1u);
  EXPECT_GE(r.List().m_List[0].zoom, 0);
  r.Step(1);
  for (int i = 0; i < 5 && r.List().m_List.empty(); ++i) r.Step();
  ASSERT_EQ(r.List().m_List.size(), 1u);
  EXPECT_EQ(r.List().m_List[0].text, Utf8ToSjis("に"));
  EXPECT_EQ(r.List().m_List[0].zoom, -1);
  EXPECT_EQ(r.Count(11), 1);
}

// A message run as a concurrent command is no sequel's predecessor: only a blocking
// message waiting for the key marks the flow as it finishes, so the blocking message
// after a concurrent one still sounds and opens with its zoom.
TEST(PresentationCommands, AConcurrentMessageDoesNotMakeTheNextASequel) {
  testing_support::HeadlessEnv env;
  PlayRun r(StageWith({Once({Concurrent(MessageCmd("いち", {{8, 1}, {14, 1}})), MessageCmd("に", {{8, 1}, {14, 1}})})}));
  for (int i = 0; i < 20 && r.List().m_List.empty(); ++i) r.Step();
  ASSERT_EQ(r.List().m_List.size(), 2u);
  EXPECT_GE(r.List().m_List[1].zoom, 0);
  EXPECT_EQ(r.Count(11), 1);
  r.Step(1);
  EXPECT_TRUE(r.List().Waiting());
  EXPECT_EQ(r.Count(11), 2);
}

// The executor called directly on a world.
struct Direct {
  Direct() : t(Scene()) {}
  static Stage Scene() {
    Stage s(30, 15);
    s.Player(4, 11);
    s.Com(10, 11);
    return s;
  }
  void Message(const char* utf8, std::map<int, int32_t> p) {
    run.messageWait = false;
    engine.Message(t.w, *t.w.m_Charas[0], run, MessageCmd(utf8, p));
  }
  cOverlayList& List() { return t.w.m_Overlays; }
  World t;
  cPresentFlowEngine engine;
  cFlowRun run;
};

TEST(PresentationCommands, ItemListMessagesAfterTheFirstNeitherSoundNorZoom) {
  Direct d;
  const std::vector<int>& sounds = d.t.hooks.sounds;  // the stage's own sounds go to its hooks
  std::vector<cFlowCmd> list;
  for (const char* text : {"いち", "に"}) {
    cFlowCmd c = MessageCmd(text, {{8, 1}, {14, 1}});
    c.m_nFamily = 1;
    c.m_nType = 4;  // the message's item type
    list.push_back(c);
  }
  d.engine.RunItemCommands(d.t.w, *d.t.w.Player(), list);
  ASSERT_EQ(d.List().m_List.size(), 2u);
  ASSERT_EQ(d.List().m_Waits.size(), 2u);
  EXPECT_TRUE(d.List().m_Waits[0].sound);
  EXPECT_FALSE(d.List().m_Waits[1].sound);
  EXPECT_GE(d.List().m_List[0].zoom, 0);
  EXPECT_EQ(d.List().m_List[1].zoom, -1);
  // The waits run one after the other; the second's message is not drawn before its turn.
  d.List().AfterPlayFrame(d.t.w, 0);
  EXPECT_EQ(sounds, (std::vector<int>{11}));
  EXPECT_FALSE(d.List().m_List[0].hidden);
  EXPECT_TRUE(d.List().m_List[1].hidden);
  bool key = false;
  d.List().WaitFrame(d.t.w, 1, key);
  EXPECT_TRUE(key);
  ASSERT_EQ(d.List().m_List.size(), 1u);
  EXPECT_FALSE(d.List().m_List[0].hidden);
  EXPECT_EQ(sounds.size(), 1u);
  d.List().WaitFrame(d.t.w, 0, key);
  d.List().WaitFrame(d.t.w, 1, key);
  EXPECT_TRUE(d.List().m_List.empty());
  EXPECT_FALSE(d.List().Waiting());
}

TEST(PresentationCommands, AnItemListMessageOfAnyKindMakesTheNextOneASequel) {
  // A message shown until the stage ends, then one waiting for the key: the list has
  // already shown a message, so the second neither sounds nor zooms open.
  Direct d;
  std::vector<cFlowCmd> list;
  for (int mode : {OVERLAY_UNTIL_END, OVERLAY_UNTIL_KEY}) {
    cFlowCmd c = MessageCmd("いち", {{6, mode}, {8, 1}, {14, 1}});
    c.m_nFamily = 1;
    c.m_nType = 4;
    list.push_back(c);
  }
  d.engine.RunItemCommands(d.t.w, *d.t.w.Player(), list);
  ASSERT_EQ(d.List().m_List.size(), 2u);
  ASSERT_EQ(d.List().m_Waits.size(), 1u);
  EXPECT_FALSE(d.List().m_Waits[0].sound);
  EXPECT_EQ(d.List().m_List[1].zoom, -1);
  // In a flow the mark is the previous command's: a message shown until the stage ends
  // does not make the next one a sequel.
  cFlowRun run;
  d.engine.Message(d.t.w, *d.t.w.m_Charas[0], run, MessageCmd("a", {{6, OVERLAY_UNTIL_END}}));
  EXPECT_FALSE(run.messageWait);
}

// A replacement of the same size is the new message in the old one's place in the list:
// the new text, time and placement; only its opening zoom goes on.
// The executor itself marks a flow for no kind of message; an item list for every kind.
TEST(PresentationCommands, OnlyAnItemListMarksItsMessagesAsItShowsThem) {
  Direct d;
  for (int family : {0, 1})
    for (int mode : {OVERLAY_UNTIL_KEY, OVERLAY_UNTIL_END, OVERLAY_TIMED})
      for (int wait : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "family " << family << " mode " << mode << " wait " << wait);
        cFlowCmd c = MessageCmd("a", {{6, mode}, {7, 1}, {8, wait}});
        c.m_nFamily = family;
        cFlowRun run;
        d.engine.Message(d.t.w, *d.t.w.m_Charas[0], run, c);
        EXPECT_EQ(run.messageWait, family == 1);
      }
}

TEST(PresentationCommands, SameSizeReplacementTakesTheNewTimeAndPlaceButKeepsItsOpening) {
  Direct d;
  cChara& me = *d.t.w.m_Charas[0];
  d.Message("AAAA", {{6, OVERLAY_UNTIL_KEY}, {13, 5}, {14, 1}});
  d.Message("BBBB", {{6, OVERLAY_TIMED}, {7, 5}, {13, 6}, {14, 1}});
  d.Message("EEEE", {{0, 7}, {1, 2}, {6, OVERLAY_UNTIL_END}, {13, 7}});
  for (int f = 0; f < 4; ++f) d.List().AfterPlayFrame(d.t.w, 0);
  ASSERT_EQ(d.List().m_List.size(), 3u);
  const sOverlay before0 = d.List().m_List[0], before1 = d.List().m_List[1];
  EXPECT_EQ(before0.zoom, 4);
  EXPECT_EQ(before1.remaining, 26);
  // The camera moves; the replacements come with other positions and times.
  d.t.w.m_Camera[0].m_dPos += 64;
  d.Message("CCCC", {{0, 7}, {1, 3}, {6, OVERLAY_UNTIL_KEY}, {12, 1}, {13, 5}, {14, 1}});
  d.Message("DDDD", {{6, OVERLAY_TIMED}, {7, 50}, {12, 1}, {13, 6}, {14, 1}});
  d.Message("FFFF", {{0, 1}, {3, 5}, {5, 1}, {6, OVERLAY_TIMED}, {7, 1}, {10, 1}, {12, 1}, {13, 7}});
  ASSERT_EQ(d.List().m_List.size(), 3u);
  const sOverlay& a = d.List().m_List[0];
  const sOverlay& b = d.List().m_List[1];
  const sOverlay& e = d.List().m_List[2];
  EXPECT_EQ(a.text, "CCCC");
  EXPECT_EQ(a.uid, before0.uid);
  EXPECT_EQ(a.zoom, 4);  // its opening goes on
  EXPECT_EQ(a.textSerial, before0.textSerial + 1);
  EXPECT_EQ(b.text, "DDDD");
  EXPECT_EQ(b.remaining, 300);  // the new time, from its start
  EXPECT_EQ(e.timeMode, OVERLAY_TIMED);
  EXPECT_EQ(e.remaining, 6);
  EXPECT_EQ(e.posMode, 1);
  EXPECT_EQ(e.anchor.id, me.m_nId);
  EXPECT_TRUE(e.keepInside);
  EXPECT_TRUE(e.fixedToScreen);
  d.List().AfterPlayFrame(d.t.w, 0);
  EXPECT_EQ(a.zoom, 5);
  // Placed anew where the new command puts it: block column 3 of the screen.
  EXPECT_EQ(std::make_pair(a.x, a.y), std::make_pair(96, 0));
  // The same placement keeps the stage place of its first frame: it scrolls.
  EXPECT_EQ(std::make_pair(b.x, b.y), std::make_pair(before1.x - 64, before1.y));
  EXPECT_EQ(b.remaining, 299);
  // Above me, moved by its offset, kept inside the screen.
  const int meX = static_cast<int>(me.m_dLeft - d.t.w.m_Camera[0].m_dPos);
  EXPECT_EQ(e.x, std::clamp(meX + me.m_nWidth / 2 - e.w / 2 + 5, 0, 640 - e.w));
  EXPECT_EQ(e.remaining, 5);
}

TEST(PresentationCommands, AMessageIsPlacedInTheFrameItIsFirstDrawn) {
  // A command runs mid-frame; the camera and the anchor may still move before the frame
  // is drawn. Its first frame's position is the drawn frame's.
  Direct d;
  cChara& me = *d.t.w.m_Charas[0];
  d.t.w.m_Camera[0].m_dPos = 400;
  d.Message("ABCD", {{0, 0}, {6, OVERLAY_UNTIL_END}});                // 32 x 16, keeps its stage place
  d.Message("ABCD", {{0, 1}, {6, OVERLAY_UNTIL_END}, {10, 1}});      // above me, then fixed to the screen
  d.t.w.m_Camera[0].m_dPos = 432;
  me.m_dLeft += 10;
  d.List().AfterPlayFrame(d.t.w, 0);
  const sOverlay& centre = d.List().m_List[0];
  const sOverlay& above = d.List().m_List[1];
  EXPECT_EQ(centre.x, 320 - 16);
  EXPECT_EQ(centre.stageX, 320 - 16 + 432);
  const int meX = static_cast<int>(me.m_dLeft - 432);
  EXPECT_EQ(above.x, meX + me.m_nWidth / 2 - 16);
  // From then on the first stays on the stage, the second on the screen.
  d.t.w.m_Camera[0].m_dPos = 500;
  d.List().AfterPlayFrame(d.t.w, 0);
  EXPECT_EQ(d.List().m_List[0].x, 320 - 16 - 68);
  EXPECT_EQ(d.List().m_List[1].x, meX + me.m_nWidth / 2 - 16);
}

TEST(PresentationCommands, ReplaceAndEraseById) {
  Direct d;
  d.Message("まえ", {{6, 1}, {13, 4}});
  d.Message("AAAA", {{6, 1}, {13, 5}});
  d.Message("うしろ", {{6, 1}, {13, 6}});
  ASSERT_EQ(d.List().m_List.size(), 3u);
  const int uid = d.List().m_List[1].uid;
  // Same size: the shown one takes the new text in place.
  d.Message("BBBB", {{6, 1}, {12, 1}, {13, 5}});
  ASSERT_EQ(d.List().m_List.size(), 3u);
  EXPECT_EQ(d.List().m_List[1].uid, uid);
  EXPECT_EQ(d.List().m_List[1].text, "BBBB");
  // Another size: a new message at the shown one's place.
  d.Message("CCCCCCCC", {{6, 1}, {12, 1}, {13, 5}});
  ASSERT_EQ(d.List().m_List.size(), 3u);
  EXPECT_NE(d.List().m_List[1].uid, uid);
  EXPECT_EQ(d.List().m_List[1].text, "CCCCCCCC");
  // Without replacement a message of the same ID is one more.
  d.Message("DDDD", {{6, 1}, {13, 5}});
  EXPECT_EQ(d.List().m_List.size(), 4u);
  // Erasing needs the replace switch too.
  d.Message("", {{6, 1}, {13, 6}, {15, 1}});
  EXPECT_EQ(d.List().m_List.size(), 4u);
  d.Message("", {{6, 1}, {12, 1}, {13, 6}, {15, 1}});
  ASSERT_EQ(d.List().m_List.size(), 3u);
  EXPECT_EQ(d.List().FindById(OVERLAY_MESSAGE, 6), nullptr);
  d.Message("", {{6, 1}, {12, 1}, {13, 99}, {15, 1}});
  EXPECT_EQ(d.List().m_List.size(), 3u);
}

TEST(PresentationCommands, VariableFieldsAndTheirRefresh) {
  Direct d;
  d.t.w.m_CommonVars[3] = 25;
  d.t.w.m_StageVars.assign(4, 0);
  d.t.w.m_StageVars[2] = -7;
  d.Message("#C3_4. #S2P #S9", {{6, 1}, {9, 1}, {11, 1}, {16, 3}});
  d.Message("#C3", {{6, 1}});  // fields off: the text as written
  ASSERT_EQ(d.List().m_List.size(), 2u);
  EXPECT_EQ(d.List().m_List[0].text, "  25 -7 #S9");
  EXPECT_EQ(d.List().m_List[1].text, "#C3");
  d.t.w.m_CommonVars[3] = 1234;
  const int serial = d.List().m_List[0].textSerial;
  const int width = d.List().m_List[0].w;
  // Only frames whose number is a multiple of the period look again.
  d.t.w.m_nFrame = 10;
  d.List().AfterPlayFrame(d.t.w, 0);
  EXPECT_EQ(d.List().m_List[0].text, "  25 -7 #S9");
  d.t.w.m_nFrame = 12;
  d.List().AfterPlayFrame(d.t.w, 0);
  EXPECT_EQ(d.List().m_List[0].text, "1234 -7 #S9");
  EXPECT_EQ(d.List().m_List[0].textSerial, serial + 1);
  EXPECT_EQ(d.List().m_List[0].w, width);
  d.t.w.m_CommonVars[3] = 123456;
  d.t.w.m_nFrame = 15;
  d.List().AfterPlayFrame(d.t.w, 0);
  EXPECT_EQ(d.List().m_List[0].text, "123456 -7 #S9");
  EXPECT_GT(d.List().m_List[0].w, width);  // measured again
  EXPECT_EQ(d.List().m_List[1].text, "#C3");
}

TEST(PresentationCommands, MessageUntilTheKeyWithoutWaitGoesOnTheNextPress) {
  Direct d;
  d.Message("ok", {{6, 0}});
  EXPECT_FALSE(d.List().Waiting());
  d.List().AfterPlayFrame(d.t.w, 0);
  EXPECT_EQ(d.List().m_List.size(), 1u);
  d.List().AfterPlayFrame(d.t.w, 1);
  EXPECT_TRUE(d.List().m_List.empty());
}

TEST(PresentationCommands, BackgroundCommand) {
  Stage s(20, 15);
  s.Player(3, 5);
  s.d.backgrounds.resize(2);
  s.d.backgrounds[0].shown = 1;
  World t(s);
  auto& shown = t.w.m_BackShown;
  ASSERT_EQ(shown, (std::vector<uint8_t>{1, 0}));
  for (int number : {0, -1, 3, 1000})
    for (int op : {0, 1, 2}) cPresentFlowEngine::Background(t.w, number, op);
  EXPECT_EQ(shown, (std::vector<uint8_t>{1, 0}));
  cPresentFlowEngine::Background(t.w, 2, 0);
  cPresentFlowEngine::Background(t.w, 1, 1);
  EXPECT_EQ(shown, (std::vector<uint8_t>{0, 1}));
  cPresentFlowEngine::Background(t.w, 1, 2);
  cPresentFlowEngine::Background(t.w, 2, 2);
  EXPECT_EQ(shown, (std::vector<uint8_t>{1, 0}));
  // A retry shows the stage's own choice again.
  ASSERT_TRUE(t.w.SetStage(s.d));
  EXPECT_EQ(shown, (std::vector<uint8_t>{1, 0}));
}

TEST(PresentationCommands, SoundOnScreenOnly) {
  Direct d;
  std::vector<int> sounds;
  d.t.w.m_SoundSink = [&](int n) { sounds.push_back(n); };
  cChara& c = *d.t.w.m_Charas[0];
  cCmdRun cr;
  cFlowCmd cmd = Cmd(kCmdSound, {20});
  cmd.m_nSoundOnScreenOnly = 1;
  c.m_bOnScreen = false;
  d.engine.OtherCommand(d.t.w, c, d.run, cr, cmd);
  EXPECT_TRUE(sounds.empty());
  c.m_bOnScreen = true;
  d.engine.OtherCommand(d.t.w, c, d.run, cr, cmd);
  cmd.m_nSoundOnScreenOnly = 0;
  c.m_bOnScreen = false;
  d.engine.OtherCommand(d.t.w, c, d.run, cr, cmd);
  EXPECT_EQ(sounds, (std::vector<int>{20, 20}));
  // Later updates of the same command do nothing.
  cr.counter = 1;
  d.engine.OtherCommand(d.t.w, c, d.run, cr, cmd);
  EXPECT_EQ(sounds.size(), 2u);
}

}  // namespace

// A message shown until the key closes on the frame's own word: in a replay the log's,
// never the viewer's keyboard.
TEST(PresentationCommands, AnUntilKeyMessageClosesOnTheFramesWordNotTheDevices) {
  testing_support::HeadlessEnv env;
  for (bool replay : {false, true}) {
    PlayRun r(StageWith({Once({MessageCmd("よろしく", {{6, OVERLAY_UNTIL_KEY}, {14, 1}})})}));
    if (replay)
      r.play.m_ReplayInput = [](uint16_t& dir, uint16_t& buttons) {
        dir = buttons = 0;
        return true;
      };
    for (int i = 0; i < 20 && r.List().m_List.empty(); ++i) r.Step();
    ASSERT_EQ(r.List().m_List.size(), 1u) << replay;
    ASSERT_FALSE(r.List().InWaitLoop());
    for (uint16_t b : {0, 1, 1, 0, 1, 0}) r.Step(b);
    EXPECT_EQ(r.List().m_List.empty(), !replay) << replay;
  }
}
