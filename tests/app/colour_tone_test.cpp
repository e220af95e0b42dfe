// The colour tone: the option's translucency table is read at start-up and again when the
// option screen changes the tone; 8-bit half translucency mixes through it.
#include "app/colour_tone.h"

#include <gtest/gtest.h>

#include "data/player_files.h"
#include "graphics/image_effects.h"
#include "graphics/surface.h"
#include "scenes/mode_flow.h"
#include "test_support.h"

namespace {

struct ToneEnv {
  explicit ToneEnv(int backEnd = DD_BACKEND_DIRECTDRAW, int bpp = 8) {
    // Tone 0 mixes every pair to palette number 7, tone 3 to 9; tone 5 has no table.
    env.dir().Write("bmp/hbt/hbt00.dat", std::string(65536, '\x07'));
    env.dir().Write("bmp/hbt/hbt03.dat", std::string(65536, '\x09'));
    env.dir().Write("bmp/hbt/hbt04.dat", std::string(1000, '\x0B'));  // damaged: too short
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    p.szProjectDir = env.dir().path().string();
    ok = DDInit(p);
    DDSetTranslucencyTable(std::vector<uint8_t>(65536, 1));  // whatever an earlier run left
    OptionData() = cOptionData();
  }
  ~ToneEnv() {
    StopColourTone();
    OptionData() = cOptionData();
    DDRelease();
  }
  // Palette number 2 drawn half over palette number 3 with the current table.
  int Half() {
    DDSURFACEDATA src;
    DDCreateSurface(&src, 4, 4, 0);
    DDClear(&src, 2);
    DDClear(DDGetBackBuffer(), 3);
    DDBltHalf(DDGetBackBuffer(), 0, 0, 4, 4, &src, 0, 0, 0, DDGetTranslucencyTable());
    DDReleaseSurface(&src);
    return DDGetPixels(DDGetBackBuffer())->Row(1)[1];
  }
  std::string Project() const { return env.dir().path().string(); }
  testing_support::HeadlessEnv env;
  bool ok = false;
};

TEST(ColourTone, StartUpReadsTheOptionsToneAndChangesTakeEffectAtOnce) {
  ToneEnv e;
  ASSERT_TRUE(e.ok);
  EXPECT_TRUE(StartColourTone(e.Project()));
  EXPECT_EQ(DDLoadedTone(), 0);
  EXPECT_EQ(e.Half(), 7);
  // The option screen changes the tone: the next picture mixes through the new table.
  OptionData().m_nTone = 3;
  ApplyOptions();
  EXPECT_EQ(DDLoadedTone(), 3);
  EXPECT_EQ(e.Half(), 9);
  // A tone without a table, and one whose table is damaged: reported, the shown one kept.
  for (int tone : {5, 4}) {
    OptionData().m_nTone = tone;
    ApplyOptions();
    EXPECT_EQ(DDLoadedTone(), 3) << tone;
    EXPECT_EQ(e.Half(), 9) << tone;
  }
  const std::string report = e.env.ReportText();
  EXPECT_NE(report.find("bmp\\hbt\\hbt05.dat の読み込みに失敗！"), std::string::npos) << report;
  EXPECT_NE(report.find("bmp\\hbt\\hbt04.dat の読み込みに失敗！"), std::string::npos) << report;
  // Cancelling the edit puts tone 0 back, and its table with it.
  OptionData().m_nTone = 0;
  ApplyOptions();
  EXPECT_EQ(e.Half(), 7);
  // After the run the option no longer reaches the drawing layer.
  StopColourTone();
  OptionData().m_nTone = 3;
  ApplyOptions();
  EXPECT_EQ(DDLoadedTone(), 0);
}

TEST(ColourTone, OnlyEightBitDirectDrawReadsATable) {
  struct Case {
    int backEnd, bpp;
  };
  for (const Case& c : {Case{DD_BACKEND_DIRECTDRAW, 16}, Case{DD_BACKEND_DIRECTDRAW, 32}, Case{DD_BACKEND_DIRECT3D, 32}}) {
    ToneEnv e(c.backEnd, c.bpp);
    ASSERT_TRUE(e.ok);
    OptionData().m_nTone = 5;  // no such table: no matter, none is read
    EXPECT_TRUE(StartColourTone(e.Project())) << c.bpp;
    EXPECT_EQ(DDLoadedTone(), -1) << c.bpp;
    EXPECT_EQ(e.env.ReportText().find("hbt05"), std::string::npos) << c.bpp;
  }
  ToneEnv e;
  OptionData().m_nTone = 5;
  EXPECT_FALSE(StartColourTone(e.Project()));
}

}  // namespace
