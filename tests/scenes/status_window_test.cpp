// The status window's row layout, its gauges, numbers and captions, and the mode caption.
#include "scenes/status_window.h"

#include <gtest/gtest.h>

#include "scenes/scene.h"
#include "graphics/bmp.h"
#include "authoring/demo_art.h"
#include "graphics/font.h"
#include "base/text_codec.h"
#include "scenes/stage_draw.h"
#include "engine/world_fixture.h"
#include "scenes/scene_support.h"
#include "test_support.h"

using scene_support::InitFontsOverSkin;
using scene_support::MakeSkin;

namespace {

cStatusItemRecord Item(int kind, const char* utf8, int visible = 1, int threshold = 0, int percent = 0) {
  cStatusItemRecord r;
  r.m_nKind = kind;
  r.m_Label = Utf8ToSjis(utf8);
  r.m_nVisible = visible;
  r.m_nThreshold = threshold;
  r.m_nPercent = percent;
  return r;
}

TEST(StatusWindow, DefaultItemsAreSpreadEvenlyOverTheRow) {
  const cSystemData defaults;
  sStatusValues v;
  v.score = 1234;
  v.hp = 5;
  v.maxHp = 10;
  const auto row = LayoutStatusRow(defaults.m_StatusItems, v);
  // Unlimited lives leave the lives item out. Widths: 48 + 64, 48 + 64, 32 + 50, 32 + 50
  // = 388; (638 - 388) / 5 = 50 before, between and after.
  ASSERT_EQ(row.size(), 4u);
  const int x[4] = {51, 213, 375, 507};
  const int valueWidth[4] = {64, 64, 50, 50};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(row[i].item, i);
    EXPECT_EQ(row[i].x, x[i]) << i;
    EXPECT_EQ(row[i].valueWidth, valueWidth[i]) << i;
  }
  EXPECT_EQ(row[0].captionWidth, 48);
  EXPECT_EQ(row[2].captionWidth, 32);
  EXPECT_EQ(row[0].value, 1234);
  EXPECT_EQ(row[2].value, 5);
  EXPECT_EQ(row[2].maximum, 10);
  EXPECT_EQ(row[3].maximum, 0);
  v.lives = 3;
  const auto withLives = LayoutStatusRow(defaults.m_StatusItems, v);
  ASSERT_EQ(withLives.size(), 5u);
  EXPECT_EQ(withLives[4].kind, STATUS_LIVES);
  EXPECT_EQ(withLives[4].value, 3);
  EXPECT_EQ(withLives[4].valueWidth, 16);
}

TEST(StatusWindow, ItemsFromDataAreBounded) {
  sStatusValues v;
  v.score = 12345678;  // shown values stop at 999999
  v.hp = -5;
  v.maxHp = 10;
  std::string longLabel;
  for (int i = 0; i < 500; ++i) longLabel += "長";
  std::vector<cStatusItemRecord> items = {
      Item(0, "S"),      Item(7, "bad kind"), Item(-1, "bad kind"), Item(2, "HP", 0),
      Item(1, "two\nlines"), Item(3, ""),
  };
  items.push_back(Item(2, longLabel.c_str()));
  const auto row = LayoutStatusRow(items, v);
  ASSERT_EQ(row.size(), 4u);  // unknown kinds and the hidden item are left out
  EXPECT_EQ(row[0].value, 999999);
  EXPECT_EQ(row[0].valueWidth, 6 * 16);
  EXPECT_EQ(SjisToUtf8(row[1].caption), "two");  // one line only
  EXPECT_EQ(row[2].captionWidth, 0);
  EXPECT_EQ(row[3].value, 0);
  EXPECT_EQ(row[3].captionWidth, 40 * 16);  // cut to what the row can hold
  EXPECT_EQ(row[3].caption.size(), 80u);
  // Too wide: no gaps, items follow each other from the left edge.
  EXPECT_EQ(row[0].x, kStatusWindowLeft);
  EXPECT_EQ(row[1].x, row[0].x + row[0].captionWidth + row[0].valueWidth);
}

TEST(StatusWindow, GaugeWidthAndLowValues) {
  EXPECT_EQ(StatusGaugeWidth(5, 0), 0);  // a maximum of 0 draws nothing
  EXPECT_EQ(StatusGaugeWidth(0, -3), 0);
  EXPECT_EQ(StatusGaugeWidth(10, 10), 50);
  EXPECT_EQ(StatusGaugeWidth(3, 10), 15);
  EXPECT_EQ(StatusGaugeWidth(1, 3), 16);
  EXPECT_EQ(StatusGaugeWidth(999999, 1), 50);
  struct Case {
    int threshold, percent;
    int64_t hp, maxHp;
    bool low;
  } cases[] = {
      {3, 0, 3, 100, true},  {3, 0, 4, 100, false}, {30, 1, 30, 100, true},
      {30, 1, 31, 100, false}, {30, 1, 0, 0, false},  // a maximum of 0 is never low in percent
      {0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    sStatusValues v;
    v.hp = c.hp;
    v.maxHp = c.maxHp;
    const auto row = LayoutStatusRow({Item(STATUS_LIFE, "HP", 1, c.threshold, c.percent)}, v);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].low, c.low) << c.threshold << " " << c.percent << " " << c.hp << "/" << c.maxHp;
  }
}

TEST(StatusWindow, ModeCaptions) {
  EXPECT_EQ(SjisToUtf8(ModeCaption(PLAY_REPLAY, false)), "リプレイ");
  EXPECT_EQ(SjisToUtf8(ModeCaption(PLAY_FREE, true)), "テストプレイ");
  EXPECT_EQ(ModeCaption(PLAY_FREE, false), "");
  EXPECT_EQ(ModeCaption(PLAY_NEW, false), "");
}

// Drawn on a DirectDraw frame: frame and border, captions, numbers, gauges from the
// status picture, and the mode caption centred at the bottom.
TEST(StatusWindow, DrawsFrameCaptionsNumbersAndGauges) {
  testing_support::HeadlessEnv env;
  DDINITPARAMS p;
  p.nBackEnd = DD_BACKEND_DIRECTDRAW;
  p.nBpp = 32;
  ASSERT_TRUE(DDInit(p));
  const auto pal = DemoPalette();
  DDPALENTRY* cp = DDGetCommonPalette();
  for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
  cp[241] = DDPALENTRY{255, 255, 255, 1};  // text
  cp[240] = DDPALENTRY{200, 200, 255, 1};  // border
  cp[250] = DDPALENTRY{0, 0, 96, 1};       // skin
  cp[251] = DDPALENTRY{40, 40, 40, 1};     // screen
  DDSetTransmit(255, 0, 255);
  DDSURFACEDATA skin, status;
  ASSERT_TRUE(MakeSkin(skin, 250));
  {
    const sDemoPicture pic = DemoStatusPicture();
    cBmpImage img;
    DecodeBmp(EncodeBmp8(pic.width, pic.height, pal, pic.px), img);
    ASSERT_EQ(DDCreateSurfaceFromImage(&status, img, "status", 1), 0);
  }
  if (!InitFontsOverSkin(&skin)) {
    DDRelease();
    GTEST_SKIP() << "no Japanese font installed";
  }
  stage_test::Stage s(24, 15);
  s.Player(3, 12);
  cStageWorld w;
  ASSERT_TRUE(w.SetStage(s.d));
  w.Player()->m_nHp = 5;
  w.Player()->m_Info.m_nMaxLife = 10;
  w.Player()->m_nSp = 7;
  w.Player()->m_Info.m_nMaxGauge = 0;
  w.m_nScore = 1234;
  DDSURFACEDATA* back = DDGetBackBuffer();
  DDClear(back, 251);
  sStatusWindowInfo info;
  DrawStatusWindow(w, back, info, &status);
  DrawModeCaption(back, ModeCaption(PLAY_FREE, true));

  auto rgb = [&](int x, int y) { return DDGetPixelARGB(back, x, y) & 0xFFFFFF; };
  auto pal24 = [&](int n) { return PalNumToRGB(static_cast<uint32_t>(n)) & 0xFFFFFF; };
  auto inkIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += rgb(x, y) == pal24(241);
    return n;
  };
  // Border one dot around the 638 x 16 window, skin inside, the stage below untouched.
  EXPECT_EQ(rgb(0, 0), pal24(240));
  EXPECT_EQ(rgb(639, 17), pal24(240));
  EXPECT_EQ(rgb(1, 1), pal24(250));
  EXPECT_EQ(rgb(638, 16), pal24(250));
  EXPECT_EQ(rgb(5, 18), pal24(251));
  const auto row = LayoutStatusRow(SystemData().m_StatusItems, StatusValuesOf(w, info));
  ASSERT_EQ(row.size(), 4u);
  for (const sStatusCell& c : row) {
    EXPECT_GT(inkIn(c.x, 1, c.x + c.captionWidth, 17), 10) << "caption of item " << c.item;
    const int vx = c.x + c.captionWidth;
    if (c.kind == STATUS_SCORE || c.kind == STATUS_SCORE2) {
      EXPECT_EQ(c.valueWidth, 64);
      for (int d = 0; d < 4; ++d) EXPECT_GT(inkIn(vx + 16 * d, 1, vx + 16 * d + 16, 17), 5) << "digit " << d;
      EXPECT_EQ(inkIn(vx + 64, 1, vx + 66, 17), 0);
    }
  }
  // HP 5 of 10: 25 dots of the value strip, then the frame strip; SP of maximum 0: frame only.
  const int gy = 1 + (16 - kStatusGaugeHeight) / 2;
  const sStatusCell& hp = row[2];
  const sStatusCell& sp = row[3];
  const uint32_t frameHp = DDGetPixelARGB(&status, 0, 208) & 0xFFFFFF;
  const uint32_t valueHp = DDGetPixelARGB(&status, 0, 210) & 0xFFFFFF;
  const uint32_t frameSp = DDGetPixelARGB(&status, 64, 208) & 0xFFFFFF;
  ASSERT_NE(frameHp, valueHp);
  const int hx = hp.x + hp.captionWidth, sx = sp.x + sp.captionWidth;
  for (int y = gy; y < gy + kStatusGaugeHeight; ++y) {
    EXPECT_EQ(rgb(hx, y), valueHp) << y;
    EXPECT_EQ(rgb(hx + 24, y), valueHp) << y;
    EXPECT_EQ(rgb(hx + 25, y), frameHp) << y;
    EXPECT_EQ(rgb(hx + 49, y), frameHp) << y;
    EXPECT_EQ(rgb(sx, y), frameSp) << y;
  }
  EXPECT_EQ(rgb(hx, gy - 1), pal24(250));
  EXPECT_EQ(rgb(hx + 50, gy), pal24(250));
  // "テストプレイ": six characters from x = 320 - 48.
  EXPECT_GT(inkIn(272, 456, 368, 472), 60);
  EXPECT_EQ(inkIn(0, 440, 272, 480) + inkIn(368, 440, 640, 480), 0);
  // The stage drawer draws it, unless the stage switches it off.
  cStageDrawer drawer{sStageDrawSources{}};
  for (int shown : {1, 0}) {
    w.m_bShowStatus = shown;
    drawer.Draw(w, back);
    EXPECT_EQ(rgb(0, 0), shown ? pal24(240) : pal24(0));
    EXPECT_EQ(rgb(1, 1), shown ? pal24(250) : pal24(0));
  }
  ReleaseGameFonts();
  DDReleaseSurface(&skin);
  DDReleaseSurface(&status);
  DDRelease();
}

}  // namespace

// The replay banner: the replay's caption in the 32-dot font on a dark band where the start
// banner stands (128 x 32 at (256, 224)), widened and centred for a longer caption; nothing
// else of the screen is touched.
TEST(StatusWindow, ReplayBannerStandsWhereTheStartBannerDoes) {
  testing_support::HeadlessEnv env;
  DDINITPARAMS p;
  p.nBackEnd = DD_BACKEND_DIRECTDRAW;
  p.nBpp = 32;
  ASSERT_TRUE(DDInit(p));
  DDPALENTRY* cp = DDGetCommonPalette();
  cp[241] = DDPALENTRY{255, 255, 255, 1};  // text
  cp[250] = DDPALENTRY{0, 0, 96, 1};       // skin
  cp[251] = DDPALENTRY{40, 90, 40, 1};     // screen
  cp[kReplayBannerBack] = DDPALENTRY{0, 0, 0, 1};
  DDSURFACEDATA skin;
  ASSERT_TRUE(MakeSkin(skin, 250));
  const bool fonts = InitFontsOverSkin(&skin);
  DDSURFACEDATA* back = DDGetBackBuffer();
  auto rgb = [&](int x, int y) { return DDGetPixelARGB(back, x, y) & 0xFFFFFF; };
  auto pal24 = [&](int n) { return PalNumToRGB(static_cast<uint32_t>(n)) & 0xFFFFFF; };
  struct sCase {
    const char* caption;
    int left, width;
  };
  for (const sCase& c : {sCase{"リプレイ", 256, 128}, sCase{"リプ", 256, 128}, sCase{"リプレイ再生中", 208, 224}}) {
    DDClear(back, 251);
    DrawReplayBanner(back, Utf8ToSjis(c.caption));
    int outside = 0, band = 0, ink = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool in = x >= c.left && x < c.left + c.width && y >= kBannerY && y < kBannerY + kBannerHeight;
        const uint32_t v = rgb(x, y);
        if (!in) outside += v != pal24(251);
        else if (v == pal24(kReplayBannerBack)) ++band;
        else ++ink;
      }
    EXPECT_EQ(outside, 0) << c.caption;
    EXPECT_GT(band, c.width * kBannerHeight / 2) << c.caption;
    if (fonts) {
      EXPECT_GT(ink, 20) << c.caption;
    }
  }
  if (fonts) ReleaseGameFonts();
  DDReleaseSurface(&skin);
  DDRelease();
}
