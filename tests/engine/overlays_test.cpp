// The overlay list: where messages stand on the screen in each position mode, how they
// follow the stage or stay on the screen, and what happens when their character leaves.
#include "engine/overlays.h"

#include <gtest/gtest.h>

#include "engine/stage_world.h"
#include "engine/world_fixture.h"

using namespace stage_test;

namespace {

// A message 80 x 16 (10 bytes at 8 dots) of a position mode.
sOverlay Message(int mode, int bx = 0, int by = 0, int ox = 0, int oy = 0) {
  sOverlay o;
  o.kind = OVERLAY_MESSAGE;
  o.text = "0123456789";
  o.posMode = mode;
  o.bx = bx;
  o.by = by;
  o.ox = ox;
  o.oy = oy;
  o.timeMode = OVERLAY_UNTIL_END;
  return o;
}

struct OverlayWorld : World {
  OverlayWorld() : World(Scene()) {}
  static Stage Scene() {
    Stage s(40, 30);
    s.Player(5, 10);
    s.Com(8, 10);
    return s;
  }
  void Camera(double x, double y) {
    w.m_Camera[0].m_dPos = x;
    w.m_Camera[1].m_dPos = y;
  }
  sOverlay& Add(sOverlay o, const cChara* anchor = nullptr) {
    if (anchor) o.anchor = {anchor->m_nId, w.m_nSetupSerial};
    w.m_Overlays.Measure(o);
    sOverlay& added = w.m_Overlays.Add(std::move(o));
    w.m_Overlays.Place(w);
    return added;
  }
  cChara& Com() { return *w.m_Charas[0]; }
};

TEST(Overlays, PositionTable) {
  OverlayWorld t;
  ASSERT_TRUE(t.ok);
  t.Camera(100, 50);
  cChara& me = t.Com();
  me.m_dLeft = 400;
  me.m_dTop = 300;
  me.m_nWidth = 24;
  me.m_nHeight = 30;
  cPlayerChara& pl = t.P();
  pl.m_dLeft = 200.75;
  pl.m_dTop = 180.5;
  pl.m_nWidth = 20;
  pl.m_nHeight = 31;
  // Screen boxes: the character at (300, 250) 24 x 30, the player at (100, 130) 20 x 31.
  struct sCase {
    int mode;
    bool player;
    int x, y;
  } cases[] = {
      {0, false, 320 - 40 + 3, 240 - 8 + 4},
      {1, false, 300 + 12 - 40 + 3, 250 - 16 + 4},
      {2, false, 300 + 12 - 40 + 3, 250 + 30 + 1 + 4},
      {3, false, 300 + 12 - 40 + 3, 250 + 15 - 8 + 4},
      {4, true, 100 + 10 - 40 + 3, 130 - 16 + 4},
      {5, true, 100 + 10 - 40 + 3, 130 + 31 + 1 + 4},
      {6, true, 100 + 10 - 40 + 3, 130 + 15 - 8 + 4},
      {7, false, 32 * 2 + 3, 32 * 5 + 4},
      {8, false, 32 * (2 + 10) + 3 - 100, 32 * (5 + 10) + 4 - 50},
  };
  for (const sCase& c : cases) {
    t.w.m_Overlays.Clear();
    const cChara* anchor = c.mode >= 1 && c.mode <= 3 ? &me : (c.mode >= 4 && c.mode <= 6 ? &pl : nullptr);
    sOverlay& o = t.Add(Message(c.mode, 2, 5, 3, 4), anchor);
    EXPECT_EQ(o.x, c.x) << "mode " << c.mode;
    EXPECT_EQ(o.y, c.y) << "mode " << c.mode;
  }
}

TEST(Overlays, ScrollingFollowingAndFixedToTheScreen) {
  OverlayWorld t;
  t.Camera(0, 0);
  cChara& me = t.Com();
  me.m_dLeft = 300;
  me.m_dTop = 200;
  me.m_nWidth = 32;
  me.m_nHeight = 32;
  const int centre = t.Add(Message(0)).uid;
  sOverlay fixedCentre = Message(0);
  fixedCentre.fixedToScreen = true;
  const int pinned = t.Add(fixedCentre).uid;
  const int above = t.Add(Message(1), &me).uid;
  sOverlay fixedAbove = Message(1);
  fixedAbove.fixedToScreen = true;
  const int aboveFixed = t.Add(fixedAbove, &me).uid;
  const int stagePos = t.Add(Message(8, 1, 1)).uid;
  // The camera moves 50 right and the character 10 down.
  t.Camera(50, 0);
  me.m_dTop = 210;
  t.w.m_Overlays.Place(t.w);
  auto at = [&](int uid) { return std::make_pair(t.w.m_Overlays.FindByUid(uid)->x, t.w.m_Overlays.FindByUid(uid)->y); };
  EXPECT_EQ(at(centre), std::make_pair(280 - 50, 232));  // keeps its stage position
  EXPECT_EQ(at(pinned), std::make_pair(280, 232));       // stays on the screen
  EXPECT_EQ(at(above), std::make_pair(300 + 16 - 40 - 50, 210 - 16));  // follows its character
  EXPECT_EQ(at(aboveFixed), std::make_pair(276, 184));   // where its first frame put it
  EXPECT_EQ(at(stagePos), std::make_pair(32 * 11 - 50, 32 * 11));
}

TEST(Overlays, KeptInsideTheScreen) {
  OverlayWorld t;
  t.Camera(0, 0);
  struct sCase {
    int ox, oy, x, y;
  } cases[] = {
      {-400, -300, 0, 20},          // left of and above the screen
      {-280, -221, 0, 20},          // y 11 is under the status row
      {400, 300, 560, 464},         // x + W and y + H past the far edges
      {279, 231, 560, 464},         // x + W = 639, y + H = 479: pushed back
      {278, 230, 558, 462},         // x + W = 638, y + H = 478: left alone
  };
  for (const sCase& c : cases) {
    t.w.m_Overlays.Clear();
    sOverlay o = Message(0, 0, 0, c.ox, c.oy);
    o.keepInside = true;
    sOverlay& added = t.Add(o);
    EXPECT_EQ(added.x, c.x) << c.ox;
    EXPECT_EQ(added.y, c.y) << c.oy;
  }
}

TEST(Overlays, MessageOfACharacterThatLeftIsRemoved) {
  OverlayWorld t;
  cChara& me = t.Com();
  t.Add(Message(3), &me);
  t.Add(Message(0));
  ASSERT_EQ(t.w.m_Overlays.m_List.size(), 2u);
  t.w.DeleteChara(me);
  t.w.m_Overlays.Place(t.w);
  ASSERT_EQ(t.w.m_Overlays.m_List.size(), 1u);
  EXPECT_EQ(t.w.m_Overlays.m_List[0].posMode, 0);
  // A handle from an earlier set-up never finds the character that now has its id.
  sOverlay stale = Message(3);
  stale.anchor = {t.P().m_nId, t.w.m_nSetupSerial - 1};
  t.w.m_Overlays.Measure(stale);
  t.w.m_Overlays.Add(stale);
  t.w.m_Overlays.Place(t.w);
  EXPECT_EQ(t.w.m_Overlays.m_List.size(), 1u);
}

TEST(Overlays, TimedMessagesCountDrawnFramesAndSetUpClearsTheList) {
  OverlayWorld t;
  sOverlay o = Message(0);
  o.timeMode = OVERLAY_TIMED;
  o.remaining = 6;
  t.Add(o);
  int shown = 0;
  for (int i = 0; i < 10; ++i) {
    t.w.m_Overlays.AfterPlayFrame(t.w, 0);
    shown += !t.w.m_Overlays.m_List.empty();
  }
  EXPECT_EQ(shown, 6);
  // Frozen frames of a game wait do not count.
  o.remaining = 2;
  t.Add(o);
  for (int i = 0; i < 5; ++i) t.w.m_Overlays.AfterPlayFrame(t.w, 0, false);
  EXPECT_EQ(t.w.m_Overlays.m_List.size(), 1u);
  Stage scene = OverlayWorld::Scene();
  ASSERT_TRUE(t.w.SetStage(scene.d));
  EXPECT_TRUE(t.w.m_Overlays.m_List.empty());
}

}  // namespace
