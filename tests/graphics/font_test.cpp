#include "graphics/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "graphics/glyph_source.h"
#include "base/text_codec.h"
#include "test_support.h"

namespace {

using testing_support::HeadlessEnv;

constexpr int kText = 241;
constexpr int kBorder = 240;
constexpr int kBack = 3;

// A layer with a palette where the text colour, the border and the background differ.
struct TextLayer {
  explicit TextLayer(int backEnd = DD_BACKEND_DIRECTDRAW, int bpp = 32) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = bpp;
    ok = DDInit(p);
    if (!ok) return;
    DDPALENTRY* pal = DDGetCommonPalette();
    for (int i = 0; i < 256; ++i) pal[i] = DDPALENTRY{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 1};
    pal[0] = DDPALENTRY{255, 0, 255, 1};
    pal[kText] = DDPALENTRY{255, 255, 255, 1};
    pal[kBorder] = DDPALENTRY{200, 10, 10, 1};
    pal[kBack] = DDPALENTRY{0, 0, 40, 1};
    DDSetHardwarePalette(pal);
    DDSetTransmit(255, 0, 255);
  }
  ~TextLayer() { DDRelease(); }
  bool ok = false;
};

uint32_t Argb(int pal) {
  const DDPALENTRY& e = DDGetCommonPalette()[pal];
  return 0xFF000000u | (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
}

std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

FONTDESC Desc16(int cache) {
  FONTDESC d = BuiltinFontDesc(FONT_16);
  d.nCache = cache;
  return d;
}

// A surface cleared to the background colour.
struct Canvas {
  Canvas(int w, int h) {
    ok = DDCreateSurface(&sd, w, h, 0);
    DDClear(&sd, kBack);
  }
  uint32_t At(int x, int y) const { return DDGetPixelARGB(&sd, x, y); }
  // Rows of '#' (text colour), '.' (background) and '?' (anything else).
  std::string Picture(int x0, int y0, int w, int h) const {
    std::string out;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        uint32_t v = At(x, y);
        out.push_back(v == Argb(kText) ? '#' : v == Argb(kBack) ? '.' : '?');
      }
      out.push_back('\n');
    }
    return out;
  }
  bool SameAs(const Canvas& o) const {
    for (int y = 0; y < sd.nHeight; ++y)
      for (int x = 0; x < sd.nWidth; ++x)
        if (At(x, y) != o.At(x, y)) return false;
    return true;
  }
  DDSURFACEDATA sd;
  bool ok = false;
};

// A symbol sheet whose cell k is filled with palette number 10 + k.
struct SymbolSheet {
  SymbolSheet() {
    DDCreateSurface(&sd, 26 * 16, 16, 1);
    for (int k = 0; k < 26; ++k) DDFillRect(&sd, k * 16, 0, 16, 16, static_cast<uint32_t>(10 + k));
  }
  DDSURFACEDATA sd;
};

TEST(FontMeasure, FixedCellsCountCharactersAndLines) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  Font font;
  FONTDESC d = Desc16(0);
  d.nLineHeight = 20;
  ASSERT_TRUE(CreateFontObj(font, d, nullptr, nullptr));
  struct Case {
    const char* text;
    int w, h;
  } cases[] = {
      {"ab\nc", 32, 40},
      {"", 0, 20},
      {"abc\n", 48, 40},
      {"\xE6\xBC\xA2\xE5\xAD\x97x", 48, 20},  // 漢字x: a double-byte character is one cell
      {"\x82", 16, 20},                        // a lone lead byte is one cell
      {"\n\n", 0, 60},
  };
  for (const auto& c : cases) {
    TextSize s = MeasureString(font, Sjis(c.text));
    EXPECT_EQ(s.width, c.w) << c.text;
    EXPECT_EQ(s.height, c.h) << c.text;
  }
  Font builtin;
  ASSERT_TRUE(CreateFontObj(builtin, Desc16(0), nullptr, nullptr));
  TextSize s = MeasureString(builtin, "ab\nc");
  EXPECT_EQ(s.width, 32);
  EXPECT_EQ(s.height, 32);
}

TEST(FontMeasure, ProportionalWidthIsTheWidestLine) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  Font font;
  FONTDESC d = Desc16(0);
  d.nCellWidth = 0;
  ASSERT_TRUE(CreateFontObj(font, d, nullptr, nullptr));
  TextSize one = MeasureString(font, "i");
  TextSize wide = MeasureString(font, Sjis("WWWW\ni"));
  EXPECT_GT(one.width, 0);
  EXPECT_GT(wide.width, 3 * one.width);
  EXPECT_EQ(wide.height, 32);
}

// Every half-width byte and a run of full-width characters, drawn once from the
// caches and once without them, give the same picture. Filling the half cache as one
// string would pair lead bytes with their neighbours and shift the later cells.
TEST(FontCache, CachedTextLooksLikeUncachedText) {
  HeadlessEnv env;
  for (int backEnd : {DD_BACKEND_DIRECTDRAW, DD_BACKEND_DIRECT3D}) {
    TextLayer layer(backEnd);
    ASSERT_TRUE(layer.ok);
    Font cached, plain;
    ASSERT_TRUE(CreateFontObj(cached, Desc16(1), nullptr, nullptr));
    ASSERT_TRUE(CreateFontObj(plain, Desc16(0), nullptr, nullptr));
    ASSERT_TRUE(cached.m_lpFastFont_Half && cached.m_lpFastFont_FullAdd);
    std::string text;
    for (int b = 0x20; b < 0x100; ++b) {
      if (IsSjisLead(static_cast<unsigned char>(b))) continue;
      text.push_back(static_cast<char>(b));
      if (b % 32 == 31) text.push_back('\n');
    }
    text += "\n" + Sjis("テスト漢字ＡＢＣ①～あ鬱");
    Canvas a(640, 200), b(640, 200);
    DrawString(cached, &a.sd, 3, 5, text, 1);
    DrawString(plain, &b.sd, 3, 5, text, 1);
    EXPECT_TRUE(a.SameAs(b)) << "back end " << backEnd;
    EXPECT_EQ(cached.nDirectGlyphs, 0u);
    // The picture is not empty: 'A' (0x41) was drawn somewhere in its cell.
    int ink = 0;
    for (int y = 5; y < 5 + 16 * 7; ++y)
      for (int x = 3; x < 3 + 16 * 32; ++x) ink += a.At(x, y) != Argb(kBack);
    EXPECT_GT(ink, 500);
  }
}

// Texts hanging over every edge of a small picture, with glyph cells cut anywhere:
// the caches give the same picture as rendering, and nothing is written outside.
TEST(FontCache, CachedAndUncachedAgreeAtEveryEdge) {
  HeadlessEnv env;
  for (int backEnd : {DD_BACKEND_DIRECTDRAW, DD_BACKEND_DIRECT3D}) {
    TextLayer layer(backEnd);
    ASSERT_TRUE(layer.ok);
    Font cached, plain;
    ASSERT_TRUE(CreateFontObj(cached, Desc16(1), nullptr, nullptr));
    ASSERT_TRUE(CreateFontObj(plain, Desc16(0), nullptr, nullptr));
    const std::string text = Sjis("漢A\nあ") + "\x82";
    for (int y = -20; y <= 30; y += 3)
      for (int x = -40; x <= 45; x += 5) {
        Canvas a(37, 23), b(37, 23);
        DrawString(cached, &a.sd, x, y, text, 1);
        DrawString(plain, &b.sd, x, y, text, 1);
        ASSERT_TRUE(a.SameAs(b)) << backEnd << " at " << x << "," << y;
      }
  }
}

// Bytes of any value, lone lead bytes and stray trail bytes never index outside the
// caches or the symbol sheet.
TEST(FontDraw, AnyBytesDrawSafely) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  SymbolSheet sheet;
  DDSURFACEDATA debugSheet;
  ASSERT_TRUE(DDCreateSurface(&debugSheet, 64, 40, 1));  // smaller than 16 x 16 cells
  Font font;
  ASSERT_TRUE(CreateFontObj(font, Desc16(1), nullptr, &sheet.sd));
  std::string text;
  uint32_t v = 12345;
  for (int i = 0; i < 2000; ++i) {
    v = v * 1103515245u + 12345u;
    text.push_back(static_cast<char>(v >> 16));
  }
  text += "\x81";
  Canvas c(640, 480);
  DrawString(font, &c.sd, -3, -5, text, 0);
  DrawString(font, &c.sd, 600, 470, text, 1);
  DrawDebugText(&c.sd, 630, 475, 4, 4, &debugSheet, text);
  TextSize s = MeasureString(font, text);
  EXPECT_GT(s.width, 0);
}

TEST(FontCache, FullCacheNeverEvictsAndDrawsOverflowDirectly) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  Font font;
  ASSERT_TRUE(CreateFontObj(font, Desc16(1), nullptr, nullptr));
  GlyphCache& full = *font.m_lpFastFont_FullAdd;
  EXPECT_EQ(full.nColumns, 32);
  EXPECT_EQ(full.nRows, 30);
  EXPECT_EQ(full.nCapacity, 960);
  int prefilled = full.nCount;
  EXPECT_GT(prefilled, 200);
  EXPECT_EQ(full.entries.front().code[0], 0x82);  // "０"
  EXPECT_EQ(full.entries.front().code[1], 0x4F);

  // Kanji from the first level block, in code order, until well past the capacity.
  std::vector<std::string> kanji;
  for (int lead = 0x88; lead <= 0x98 && kanji.size() < 900; ++lead)
    for (int trail = 0x40; trail <= 0xFC && kanji.size() < 900; ++trail) {
      if (trail == 0x7F || (lead == 0x88 && trail < 0x9F)) continue;
      kanji.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  Canvas canvas(640, 480);
  std::string line;
  for (size_t i = 0; i < kanji.size(); ++i) {
    line += kanji[i];
    if (line.size() == 60) {
      DrawString(font, &canvas.sd, 0, 0, line);
      line.clear();
    }
  }
  DrawString(font, &canvas.sd, 0, 0, line);
  EXPECT_EQ(full.nCount, full.nCapacity);
  EXPECT_EQ(static_cast<int>(full.entries.size()), full.nCapacity);
  uint64_t overflow = static_cast<uint64_t>(prefilled + static_cast<int>(kanji.size()) - full.nCapacity);
  EXPECT_EQ(font.nDirectGlyphs, overflow);
  // The first entries are still those of the prefill: nothing was evicted.
  EXPECT_EQ(full.entries.front().code[1], 0x4F);

  // The last character did not fit: every drawing renders it again, from the glyph
  // source's own store, without asking FreeType again.
  const std::string& last = kanji.back();
  ASSERT_EQ(full.Find(static_cast<uint16_t>((uint8_t(last[0]) << 8) | uint8_t(last[1]))), -1);
  uint64_t renders = font.m_pGlyphs->RenderCount();
  uint64_t direct = font.nDirectGlyphs;
  Canvas a(32, 16), b(32, 16);
  DrawString(font, &a.sd, 0, 0, last);
  DrawString(font, &b.sd, 0, 0, last);
  EXPECT_EQ(font.nDirectGlyphs, direct + 2);
  EXPECT_EQ(font.m_pGlyphs->RenderCount(), renders);
  EXPECT_TRUE(a.SameAs(b));
  int ink = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ink += a.At(x, y) == Argb(kText);
  EXPECT_GT(ink, 10);
}

TEST(FontCache, NoCellWidthMeansNoCaches) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  SetDebugLog(true);
  Font font;
  FONTDESC d = Desc16(1);
  d.nCellWidth = 0;
  ASSERT_TRUE(CreateFontObj(font, d, nullptr, nullptr));
  SetDebugLog(false);
  EXPECT_FALSE(font.m_lpFastFont_Half);
  EXPECT_FALSE(font.m_lpFastFont_FullAdd);
  Canvas c(100, 20);
  DrawString(font, &c.sd, 0, 0, "Hi");
  EXPECT_NE(c.Picture(0, 0, 100, 20).find('#'), std::string::npos);
}

TEST(FontSymbols, LowerCaseLettersShowSymbolsUnlessPlain) {
  HeadlessEnv env;
  for (int cache : {0, 1}) {
    TextLayer layer;
    ASSERT_TRUE(layer.ok);
    SymbolSheet sheet;
    Font font;
    ASSERT_TRUE(CreateFontObj(font, Desc16(cache), nullptr, &sheet.sd));
    Canvas sym(80, 16), plain(80, 16), upper(80, 16);
    DrawString(font, &sym.sd, 0, 0, Sjis("Xa漢c"), 0);
    DrawString(font, &plain.sd, 0, 0, Sjis("Xa漢c"), 1);
    // 'a' in cell 1 is the first symbol, 'c' in cell 3 the third; the kanji keeps its cell.
    for (int y = 0; y < 16; ++y) {
      EXPECT_EQ(sym.At(16 + 5, y), Argb(10));
      EXPECT_EQ(sym.At(48 + 5, y), Argb(12));
    }
    EXPECT_EQ(sym.Picture(0, 0, 16, 16), plain.Picture(0, 0, 16, 16));
    EXPECT_EQ(sym.Picture(32, 0, 16, 16), plain.Picture(32, 0, 16, 16));
    // Plain: the letters themselves, in the text colour, and no symbol colours.
    std::string p = plain.Picture(16, 0, 16, 16);
    EXPECT_NE(p.find('#'), std::string::npos);
    EXPECT_EQ(p.find('?'), std::string::npos);
    // A second line starts again at the left.
    Canvas two(80, 32);
    DrawString(font, &two.sd, 0, 0, "X\nb", 0);
    EXPECT_EQ(two.At(5, 16 + 5), Argb(11));
  }
}

TEST(FontDraw, FullWidthSpaceAdvancesWithoutDrawing) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  Font font;
  ASSERT_TRUE(CreateFontObj(font, Desc16(1), nullptr, nullptr));
  Canvas spaced(64, 16), direct(64, 16);
  DrawString(font, &spaced.sd, 0, 0, Sjis("　漢"));
  DrawString(font, &direct.sd, 16, 0, Sjis("漢"));
  EXPECT_TRUE(spaced.SameAs(direct));
  EXPECT_EQ(spaced.Picture(0, 0, 16, 16).find('#'), std::string::npos);
}

TEST(FontDraw, DirectDrawGlyphsAreMonoDirect3DGlyphsMayBeGrey) {
  HeadlessEnv env;
  for (int backEnd : {DD_BACKEND_DIRECTDRAW, DD_BACKEND_DIRECT3D}) {
    TextLayer layer(backEnd);
    ASSERT_TRUE(layer.ok);
    Font font;
    ASSERT_TRUE(CreateFontObj(font, Desc16(0), nullptr, nullptr));
    Canvas c(200, 16);
    DrawString(font, &c.sd, 0, 0, Sjis("漢字あ永"));
    std::set<uint32_t> colours;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 200; ++x) colours.insert(c.At(x, y));
    if (backEnd == DD_BACKEND_DIRECTDRAW) {
      EXPECT_EQ(colours, (std::set<uint32_t>{Argb(kText), Argb(kBack)}));
    } else {
      EXPECT_GT(colours.size(), 2u);
    }
  }
}

TEST(FontDraw, TextIsCutToItsMeasuredRectangle) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  Font font;
  FONTDESC d = Desc16(0);
  d.nCellWidth = 4;  // far narrower than the glyphs
  ASSERT_TRUE(CreateFontObj(font, d, nullptr, nullptr));
  Canvas c(64, 32);
  DrawString(font, &c.sd, 10, 8, Sjis("漢"));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      bool inside = x >= 10 && x < 14 && y >= 8 && y < 24;
      if (!inside) {
        ASSERT_EQ(c.At(x, y), Argb(kBack)) << x << "," << y;
      }
    }
}

// A digit sheet whose digit d is filled with palette number 20 + d.
struct DigitSheet {
  DigitSheet() {
    DDCreateSurface(&sd, 100, 10, 1);
    for (int d = 0; d < 10; ++d) DDFillRect(&sd, d * 10, 0, 10, 10, static_cast<uint32_t>(20 + d));
  }
  DDSURFACEDATA sd;
};

TEST(FontNumbers, DrawNumberPlacesDigits) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  DigitSheet sheet;
  auto digitsAt = [](const Canvas& c) {
    std::string s;
    for (int cell = 0; cell < 12; ++cell) {
      uint32_t v = c.At(cell * 10 + 5, 5);
      char ch = '.';
      for (int d = 0; d < 10; ++d)
        if (v == Argb(20 + d)) ch = static_cast<char>('0' + d);
      s.push_back(ch);
    }
    return s;
  };
  struct Case {
    int64_t value;
    int minDigits, center;
    const char* cells;
  } cases[] = {
      {7, 3, 1, ".7.........."},   // centred: one digit width to the right
      {7, 3, 0, "..7........."},   // right-aligned in three digits, no leading zeros
      {0, 0, 0, "0..........."},
      {1234, 2, 0, "1234........"},
      {9876543210, 0, 0, "9876543210.."},
      {12345678901, 0, 0, "............"},  // 11 digits: nothing
      {-5, 0, 0, "0..........."},
  };
  for (const auto& c : cases) {
    Canvas canvas(120, 10);
    DrawNumber(&canvas.sd, 0, 0, 10, 10, &sheet.sd, 0, 0, 1, c.value, c.minDigits, c.center);
    EXPECT_EQ(digitsAt(canvas), c.cells) << c.value;
  }
}

TEST(FontNumbers, DigitSheetHoldsTheTenDigitsInTheirCells) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  Font font;
  ASSERT_TRUE(CreateFontObj(font, Desc16(1), nullptr, nullptr));
  DDSURFACEDATA sheet;
  ASSERT_TRUE(DDCreateSurface(&sheet, 160, 16, 1));
  MakeDigitSheet(&sheet, font);
  Canvas fromSheet(64, 16), fromText(64, 16);
  DrawNumber(&fromSheet.sd, 0, 0, 16, 16, &sheet, 0, 0, 1, 4096, 0, 0);
  DrawString(font, &fromText.sd, 0, 0, "4096");
  EXPECT_TRUE(fromSheet.SameAs(fromText));
  EXPECT_NE(fromSheet.Picture(0, 0, 64, 16).find('#'), std::string::npos);
}

TEST(FontWindows, FrameCopiesTheSkinAndDrawsFourBars) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  DDSURFACEDATA skin;
  ASSERT_TRUE(DDCreateSurface(&skin, 640, 480, 0));
  DDClear(&skin, 50);
  Canvas c(100, 100);
  DrawWindowFrame(&c.sd, 20, 30, 40, 20, &skin, 2, kBorder);
  EXPECT_EQ(c.At(20, 30), Argb(50));
  EXPECT_EQ(c.At(59, 49), Argb(50));
  for (auto [x, y] : {std::pair{18, 28}, {61, 28}, {18, 51}, {61, 51}, {19, 40}, {60, 40}, {40, 29}, {40, 50}})
    EXPECT_EQ(c.At(x, y), Argb(kBorder)) << x << "," << y;
  for (auto [x, y] : {std::pair{17, 40}, {62, 40}, {40, 27}, {40, 52}}) EXPECT_EQ(c.At(x, y), Argb(kBack));
}

TEST(FontWindows, MessageWindowMeasuresAndCentresOnTheSkin) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  DDSURFACEDATA skin;
  ASSERT_TRUE(DDCreateSurface(&skin, 640, 480, 0));
  DDClear(&skin, 50);
  Font font;
  ASSERT_TRUE(CreateFontObj(font, Desc16(1), &skin, nullptr));
  Canvas c(640, 480);
  // Two lines of four cells, margin 8: 72 x 32, centred at (284, 224).
  DrawMessageWindow(font, &c.sd, 10000, 10000, 0, 0, Sjis("ABCD\nE"), 8);
  EXPECT_EQ(c.At(284, 224), Argb(50));
  EXPECT_EQ(c.At(283, 223), Argb(kBorder));
  EXPECT_EQ(c.At(356, 256), Argb(kBorder));
  EXPECT_EQ(c.At(355, 255), Argb(50));
  EXPECT_EQ(c.At(282, 240), Argb(kBack));
  // The text starts after the margin.
  std::string text = c.Picture(292, 224, 64, 32);
  EXPECT_NE(text.find('#'), std::string::npos);
  EXPECT_EQ(c.Picture(284, 224, 8, 32).find('#'), std::string::npos);
  // A given x stays; a given size is used as it is.
  Canvas d(640, 480);
  DrawMessageWindow(font, &d.sd, 100, 10000, 50, 20, "A", 0);
  EXPECT_EQ(d.At(100, 230), Argb(50));
  EXPECT_EQ(d.At(99, 229), Argb(kBorder));
}

// Debug sheet: cell (column, row) filled with palette number 16 * row + column + 1.
TEST(FontDebugText, BytesPickTheirCellsAndKatakanaRowsMove) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  DDSURFACEDATA sheet;
  ASSERT_TRUE(DDCreateSurface(&sheet, 16 * 4, 16 * 4, 1));
  for (int r = 0; r < 16; ++r)
    for (int col = 0; col < 16; ++col)
      DDFillRect(&sheet, col * 4, r * 4, 4, 4, static_cast<uint32_t>((16 * r + col + 1) & 0xFF));
  Canvas c(640, 20);
  std::string text = "A\xB1\xC1";  // 'A', ｱ (0xB1), ﾁ (0xC1)
  DrawDebugText(&c.sd, 2, 3, 4, 4, &sheet, text);
  EXPECT_EQ(c.At(3, 4), Argb(16 * 4 + 1 + 1));   // 0x41: row 4, column 1
  EXPECT_EQ(c.At(7, 4), Argb(16 * 1 + 1 + 1));   // 0xB1: row 11 - 10
  EXPECT_EQ(c.At(11, 4), Argb(16 * 8 + 1 + 1));  // 0xC1: row 12 - 4
  // A newline returns to the start; reaching the screen width wraps.
  Canvas w(640, 20);
  DrawDebugText(&w.sd, 632, 0, 4, 4, &sheet, "ABC\nD");
  EXPECT_EQ(w.At(633, 1), Argb(16 * 4 + 1 + 1));
  EXPECT_EQ(w.At(637, 1), Argb(16 * 4 + 2 + 1));
  EXPECT_EQ(w.At(633, 5), Argb(16 * 4 + 3 + 1));  // 'C' wrapped to the start of the next line
  EXPECT_EQ(w.At(633, 9), Argb(16 * 4 + 4 + 1));  // 'D' after the newline
}

TEST(FontGame, ThreeFontsDigitSheetsAndTheFrameRate) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  GameFontSetup setup;
  setup.nFaceIndex = 59;
  setup.nCacheSetting = 1;
  ASSERT_TRUE(InitGameFonts(setup));
  EXPECT_TRUE(GameFont(FONT_10)->m_lpFastFont_Half);
  EXPECT_TRUE(GameFont(FONT_16)->m_lpFastFont_Half);
  EXPECT_FALSE(GameFont(FONT_32)->m_lpFastFont_Half);  // the 32-dot font never caches
  EXPECT_EQ(GameDigitSheet(FONT_32)->nWidth, 320);
  EXPECT_EQ(GameDigitSheet(FONT_10)->nHeight, 10);
  for (int showFps : {1, 2}) {
    Canvas c(640, 480);
    DrawFpsText(&c.sd, 60, 16, showFps);
    int left = showFps == 2 ? 549 : 495, top = showFps == 2 ? 469 : 463;
    int ink = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        bool drawn = c.At(x, y) != Argb(kBack);
        if (x >= left && y >= top) {
          ink += drawn;
        } else {
          outside += drawn;
        }
      }
    EXPECT_GT(ink, 20) << showFps;
    EXPECT_EQ(outside, 0) << showFps;
  }
  ReleaseGameFonts();
  EXPECT_EQ(GameFont(FONT_16), nullptr);
}

TEST(FontFaces, DescriptorsAreShiftJis) {
  FONTDESC d10 = BuiltinFontDesc(FONT_10), d32 = BuiltinFontDesc(FONT_32);
  EXPECT_EQ(SjisToUtf8(d10.szFaceName), "ＭＳ ゴシック");
  EXPECT_EQ(d10.nHeight, 9);
  EXPECT_EQ(d10.nCellWidth, 10);
  EXPECT_EQ(d32.nHeight, 30);
  EXPECT_EQ(d32.nCache, 0);
  EXPECT_EQ(d32.nWindowSkin, 45);
  EXPECT_EQ(d32.nSymbolSheet, 50);
}

bool HasFamily(const char* family) {
  std::string cmd = std::string("fc-list -q '") + family + "'";
  return std::system(cmd.c_str()) == 0;
}

TEST(FontFaces, WindowsJapaneseNamesMapToDebianFonts) {
  HeadlessEnv env;
  struct Case {
    const char* face;
    std::vector<std::string> families;
  } cases[] = {
      {"ＭＳ ゴシック", {"IPAGothic", "VL Gothic"}},
      {"ＭＳ Ｐゴシック", {"IPAPGothic", "VL PGothic"}},
      {"ＭＳ 明朝", {"IPAMincho"}},
  };
  for (const auto& c : cases) {
    if (!HasFamily(c.families.front().c_str())) continue;
    FontFaceFile f = ResolveFontFace(Utf8ToSjis(c.face));
    EXPECT_EQ(f.family, c.families.front()) << c.face;
  }
  // Another name goes to fontconfig, asking for Japanese: the answer has kana.
  FontFaceFile other = ResolveFontFace("Arial");
  ASSERT_FALSE(other.path.empty());
  auto src = cGlyphSource::Get(other, 16, 0);
  ASSERT_TRUE(src);
  EXPECT_GT(src->Glyph(0x3042, true).width, 0);  // あ
  // A font file named by the player wins over the face.
  FontFaceFile chosen = ResolveFontFace(Utf8ToSjis("ＭＳ 明朝"), other.path);
  EXPECT_EQ(chosen.path, other.path);
  // A file that cannot be opened is reported and the face is used.
  FontFaceFile missing = ResolveFontFace(Utf8ToSjis("ＭＳ ゴシック"), "/nonexistent/font.ttf");
  EXPECT_FALSE(missing.path.empty());
  EXPECT_NE(env.ReportText().find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(FontFaces, PlayerFontFileReplacesTheFace) {
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  FontFaceFile vl = ResolveFontFace("VL Gothic");
  if (vl.family != "VL Gothic") GTEST_SKIP() << "fonts-vlgothic is not installed";
  Font font;
  ASSERT_TRUE(CreateFontObj(font, Desc16(0), nullptr, nullptr, vl.path));
  EXPECT_EQ(font.m_pGlyphs->Face().path, vl.path);
}

TEST(FontGlyphs, HeightIsAscentPlusDescentAndGlyphsAreRenderedOnce) {
  HeadlessEnv env;
  FontFaceFile f = ResolveFontFace(Utf8ToSjis("ＭＳ ゴシック"));
  for (int h : {9, 16, 30}) {
    auto src = cGlyphSource::Get(f, h, 0);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->CellHeight(), h);
    // Every glyph of a line of text lies inside the cell.
    for (uint32_t cp : {0x6F22u, 0x5B57u, 0x0067u, 0x0041u, 0x3042u}) {
      const GlyphImage& g = src->Glyph(cp, true);
      EXPECT_GE(g.top, 0) << h << " " << cp;
      EXPECT_LE(g.top + g.height, h) << h << " " << cp;
    }
    uint64_t before = src->RenderCount();
    src->Glyph(0x6F22, true);
    src->Glyph(0x6F22, true);
    EXPECT_EQ(src->RenderCount(), before);
    src->Glyph(0x6F22, false);
    EXPECT_EQ(src->RenderCount(), before + 1);
  }
  // CP932: 0x5C is a backslash, NEC's circled digits decode.
  auto src = cGlyphSource::Get(f, 16, 0);
  EXPECT_EQ(src->TextWidth("\\"), src->Advance('\\'));
  EXPECT_GT(src->Glyph(0x2460, true).width, 0);
}

std::string InstalledVersion(const char* package) {
  std::string cmd = std::string("dpkg-query -W -f='${Version}' ") + package + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  char buf[128] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  return std::string(buf, n);
}

// The pictures of the 16-dot and 10-dot fonts as a player sees them under DirectDraw.
// Glyph shapes depend on the font files, so the pictures are pinned to one package.
TEST(FontGlyphs, GoldenPicturesOfIpaGothic) {
  const char* kPackage = "fonts-ipafont-gothic";
  const char* kVersion = "00303-23";
  std::string installed = InstalledVersion(kPackage);
  if (installed != kVersion)
    GTEST_SKIP() << "the golden glyph pictures were made with " << kPackage << " " << kVersion << "; installed: "
                 << (installed.empty() ? "none" : installed);
  HeadlessEnv env;
  TextLayer layer;
  ASSERT_TRUE(layer.ok);
  FontFaceFile face = ResolveFontFace(Utf8ToSjis("ＭＳ ゴシック"));
  if (face.family != "IPAGothic") GTEST_SKIP() << "fontconfig does not answer IPAGothic for ＭＳ ゴシック";
  std::string dir = std::string(VESSORIN_SOURCE_DIR) + "/tests/graphics/golden/";
  for (int which : {FONT_10, FONT_16}) {
    Font font;
    FONTDESC d = BuiltinFontDesc(which);
    d.nCache = 1;
    ASSERT_TRUE(CreateFontObj(font, d, nullptr, nullptr));
    std::string text = Sjis("テスト漢字ＡＢＣ①～Ag\\");
    TextSize s = MeasureString(font, text);
    Canvas c(s.width, s.height);
    DrawString(font, &c.sd, 0, 0, text);
    std::string picture = c.Picture(0, 0, s.width, s.height);
    std::string file = dir + (which == FONT_10 ? "ipagothic_10.txt" : "ipagothic_16.txt");
    if (std::getenv("VESSORIN_UPDATE_GOLDENS")) {
      std::filesystem::create_directories(dir);
      std::ofstream(file) << picture;
    }
    std::ifstream in(file);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(picture, want.str()) << file;
  }
}

}  // namespace
