#pragma once
// The game's text: three fonts drawing Shift-JIS text onto surfaces, their glyph caches,
// message-window frames, numbers from digit sheets and the fixed debug font.
//
// Glyphs come from FreeType (graphics/glyph_source.h). Under DirectDraw they are
// monochrome, because every text surface there is colour-keyed and cannot hold a grey
// edge; under Direct3D they keep their anti-aliased edges as alpha.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/system_data.h"
#include "graphics/surface.h"

#if defined(__GNUC__)
#define VSN_FONT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VSN_FONT_PRINTF(fmt, args)
#endif

class cGlyphSource;

// How a font is made. Window skin and symbol sheet are system-image numbers here; they
// are resolved to surfaces when the font is created.
struct FONTDESC {
  char szFaceName[256] = {};
  int32_t nWidth = 0;        // glyph width (0: the face's own proportions)
  int32_t nHeight = 0;       // glyph height: ascent + descent
  int32_t nCellWidth = 0;    // fixed cell ("文字間"); 0 = proportional text
  int32_t nLineHeight = 0;
  int32_t nColor = 0;        // palette number of the text
  int32_t nWindowSkin = 0;   // system image of the message-window background
  int32_t nBorderWidth = 0;
  int32_t nBorderColor = 0;  // palette number
  int32_t nSymbolSheet = 0;  // system image of the pictures for 'a'..'z'
  int32_t nCache = 0;        // 0 none, 1 glyph caches, 2 as System.ini says for the back end
};

// The built-in descriptor of FONT_10, FONT_16 or FONT_32, face name in Shift-JIS
// ("ＭＳ ゴシック" before the system data picks the face).
FONTDESC BuiltinFontDesc(int which);

// Surface of glyph pictures: single bytes at fixed cells (kind 0) or double-byte
// characters in insertion order (kind 1).
struct GlyphCacheEntry {
  uint8_t code[2] = {0, 0};
  int nSlot = 0;
  int x = 0;
  int y = 0;
};

class GlyphCache {
 public:
  int nKind = 0;
  int nCellWidth = 0;
  int nCellHeight = 0;
  int nColumns = 0;
  int nRows = 0;
  int nCapacity = 0;
  int nCount = 0;
  DDSURFACEDATA sd;
  std::vector<GlyphCacheEntry> entries;  // full cache only, in insertion order

  // Slot of a double-byte code, -1 when absent.
  int Find(uint16_t code) const { return m_Slot.empty() ? -1 : m_Slot[code]; }
  // Appends a code; -1 when the cache is full.
  int Add(uint16_t code);
  void ClearEntries();

  // The part of a cell (slot of the full cache, byte of the half cache) that holds
  // glyph pixels; copies skip the rest, which is transparent anyway.
  struct InkBox {
    int16_t l = 0, t = 0, r = 0, b = 0;
  };
  const InkBox& Ink(int slot) const { return m_Ink[static_cast<size_t>(slot)]; }
  void SetInk(int slot, InkBox box);

 private:
  std::vector<int16_t> m_Slot;  // code -> slot
  std::vector<InkBox> m_Ink;
};

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int nIndex = 0;                            // creation index
  std::shared_ptr<cGlyphSource> m_pGlyphs;   // the typeface
  std::string szFaceName;                    // Shift-JIS, as asked for
  int nWidth = 0;
  int nHeight = 0;
  int nCellWidth = 0;
  int nLineHeight = 0;
  int nColorPal = 0;
  uint32_t dwColor = 0;   // ARGB of the text colour
  uint32_t dwPixel = 0;   // the text colour as a DirectDraw pixel
  bool bCenter = false;   // centre each glyph in its cell
  DDSURFACEDATA* lpSkin = nullptr;
  int nBorderWidth = 0;
  int nBorderColor = 0;
  DDSURFACEDATA* lpSymbol = nullptr;
  int bCache = 0;
  std::unique_ptr<GlyphCache> m_lpFastFont_Half;
  std::unique_ptr<GlyphCache> m_lpFastFont_FullAdd;

  // Glyphs drawn without the glyph caches (overflow, caches off); tests watch it.
  uint64_t nDirectGlyphs = 0;
  bool Created() const { return m_pGlyphs != nullptr; }
  bool Mono() const { return m_bMono; }

 private:
  friend bool CreateFontObj(Font&, const FONTDESC&, DDSURFACEDATA*, DDSURFACEDATA*, const std::string&);
  friend void RestoreFonts();
  bool m_bMono = true;
};

// Creates the typeface, and when the cache flag is 1 both glyph caches. `fontFile`, when
// not empty, replaces the face (a player's choice). False when no usable face exists
// or a cache cannot be made (then a close request is posted).
bool CreateFontObj(Font& font, const FONTDESC& desc, DDSURFACEDATA* lpSkin, DDSURFACEDATA* lpSymbol,
                   const std::string& fontFile = {});
// Redraws caches whose surfaces were re-created blank (after a lost display).
void RestoreFonts();

// Draws `text` with its top-left at (x, y). `plain` turns the symbol pictures off.
void DrawString(Font& font, DDSURFACEDATA* lpDst, int x, int y, std::string_view text, int plain = 0);
void DrawStringF(Font& font, DDSURFACEDATA* lpDst, int x, int y, const char* format, ...) VSN_FONT_PRINTF(5, 6);
struct TextSize {
  int width = 0;
  int height = 0;
};
TextSize MeasureString(Font& font, std::string_view text);
// Frame and text. Width or height 0: measured from the text. x or y 10000: centred on
// the skin.
void DrawMessageWindow(Font& font, DDSURFACEDATA* lpDst, int x, int y, int width, int height, std::string_view text,
                       int leftMargin);
void DrawMessageWindowF(Font& font, DDSURFACEDATA* lpDst, int x, int y, int width, int height, int leftMargin,
                        const char* format, ...) VSN_FONT_PRINTF(8, 9);
void DrawWindowFrame(DDSURFACEDATA* lpDst, int x, int y, int width, int height, DDSURFACEDATA* lpSkin, int border,
                     int borderColor);
void MakeDigitSheet(DDSURFACEDATA* lpSheet, Font& font);
void DrawNumber(DDSURFACEDATA* lpDst, int x, int y, int digitWidth, int digitHeight, DDSURFACEDATA* lpSheet, int sx,
                int sy, int transparent, int64_t value, int minDigits, int center);
void DrawDebugText(DDSURFACEDATA* lpDst, int x, int y, int cellWidth, int cellHeight, DDSURFACEDATA* lpSheet,
                   std::string_view text);

// The game's three fonts and their digit sheets, made by start-up.
struct GameFontSetup {
  int nFaceIndex = 60;           // system data: font face number
  int bCenter16 = 0;             // system data: centre the 16-dot font's glyphs
  int nCacheSetting = 1;         // System.ini value for the running back end (FontCache)
  DDSURFACEDATA* lpSkin = nullptr;
  DDSURFACEDATA* lpSymbol = nullptr;
  std::string fontFile;          // --font FILE
};
bool InitGameFonts(const GameFontSetup& setup);
void ReleaseGameFonts();
// Null before InitGameFonts.
Font* GameFont(int which);
DDSURFACEDATA* GameDigitSheet(int which);

// "FPS%2d(%2d)": showFps 2 in the 10-dot font at (549, 469), other non-zero values in the
// 16-dot font at (495, 463).
void DrawFpsText(DDSURFACEDATA* lpDst, int figure, uint32_t averageMs, int showFps);
