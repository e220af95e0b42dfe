/*
 * Draws Shift-JIS text onto surfaces with fonts whose glyphs come from a shared glyph source, and
 * keeps two optional glyph caches per font. One cache holds the single bytes in a fixed 16 by 16
 * grid, and the other holds double-byte characters in the order they were first met. CreateFontObj
 * sets up the colours, the typeface and the caches and adds the font to a list that RestoreFonts
 * walks to repaint caches after their surfaces were lost. DrawString picks a clip rectangle and
 * then fixed-cell or proportional drawing; fixed cells copy cache cells in batches, falling back
 * to direct painting when a glyph has no cell. The rest builds window frames, digit sheets and
 * number and debug text on top of DrawString and plain blits, and owns the game's fonts and digit
 * sheets as one slot made by InitGameFonts.
 */
#include "graphics/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/report.h"
#include "graphics/glyph_source.h"
#include "base/text_codec.h"

namespace {

// --- Pixels ------------------------------------------------------------------------
// Glyphs go onto surfaces through the surface layer: a glyph's coverage is painted by
// DDDrawCoverage, cells of the glyph caches are copied by DDBltMany.

// Puts a glyph's bitmap at (gx, gy) of the surface, limited to `clip` (surface bounds
// always apply). A cache cell keeps the glyph's coverage as its alpha (the cell was
// clear), so that copying it later blends exactly once.
DDRECT PaintGlyph(DDSURFACEDATA* dst, int gx, int gy, const GlyphImage& g, const Font& font, const DDRECT* clip,
                  bool intoCache = false) {
  // Empty glyphs, such as a space, paint nothing and return an empty rectangle, which
  // RenderIntoCache turns into an empty ink box.
  if (g.width <= 0 || g.height <= 0) return {};
  return DDDrawCoverage(dst, gx, gy, g.coverage.data(), g.width, g.height, g.width, font.dwColor, font.dwPixel, clip,
                        intoCache);
}

// A copy from a sheet, cut to `clip` first.
void BltClipped(DDSURFACEDATA* dst, int dx, int dy, int w, int h, DDSURFACEDATA* src, int sx, int sy,
                const DDRECT* clip) {
  const DDBLTRECT r{dx, dy, w, h, sx, sy};
  DDBltMany(dst, src, &r, 1, 1, clip);
}

// Collects the copies of glyph-cache cells onto one destination, and hands a run of
// copies from one cache to the surface layer at once: a message window copies dozens
// of cells a frame. Flush before anything else draws onto the destination.
class cCellCopier {
 public:
  cCellCopier(DDSURFACEDATA* dst, const DDRECT* clip) : m_pDst(dst), m_pClip(clip) {}
  ~cCellCopier() { Flush(); }
  cCellCopier(const cCellCopier&) = delete;
  cCellCopier& operator=(const cCellCopier&) = delete;

  // Cell `slot` of `cache`, whose top-left is (sx, sy) in the cache, to (dx, dy); only
  // the cell's inked part, the rest being clear.
  void Copy(int dx, int dy, GlyphCache& cache, int slot, int sx, int sy) {
    // The ink box is relative to the cell's top-left, so an empty box means the cell holds no
    // pixels and the copy is skipped without touching the batch.
    const GlyphCache::InkBox& ink = cache.Ink(slot);
    if (ink.l >= ink.r || ink.t >= ink.b) return;
    // A run holds copies from one cache only, since DDBltMany takes a single source; switching
    // cache or filling all 64 entries sends the queued run first.
    if (&cache != m_pCache || m_nCount == kRun) {
      Flush();
      m_pCache = &cache;
    }
    // Only the inked part is queued: with cell (sx, sy) = (32, 0) and ink l=2, t=1, r=10, b=14,
    // the copy takes an 8 by 13 block from (34, 1) to (dx+2, dy+1).
    m_Run[m_nCount++] = DDBLTRECT{dx + ink.l, dy + ink.t, ink.r - ink.l, ink.b - ink.t, sx + ink.l, sy + ink.t};
  }

  void Flush() {
    // Emptying the run keeps the cache pointer, so a following Copy from the same cache starts a
    // new run without another flush.
    if (m_nCount > 0) DDBltMany(m_pDst, &m_pCache->sd, m_Run, m_nCount, 1, m_pClip);
    m_nCount = 0;
  }

 private:
  static constexpr int kRun = 64;
  DDSURFACEDATA* m_pDst;
  const DDRECT* m_pClip;
  GlyphCache* m_pCache = nullptr;
  DDBLTRECT m_Run[kRun];
  int m_nCount = 0;
};

// A lead byte counts as double-byte only when a valid trail byte follows, so a lone lead byte at
// the end of the text is treated as one single byte.
bool IsDoubleByteAt(std::string_view s, size_t i) {
  return i + 1 < s.size() && IsSjisLead(static_cast<unsigned char>(s[i])) &&
         IsSjisTrail(static_cast<unsigned char>(s[i + 1]));
}

// Decodes only the first character of the given bytes, which RenderCellGlyph passes as one or two
// bytes.
uint32_t CodePointOf(const char* bytes, size_t n) {
  size_t pos = 0;
  return NextSjisCodePoint(std::string_view(bytes, n), pos);
}

// DrawFixed draws nothing for this code but still advances the pen by one cell.
constexpr uint16_t kFullWidthSpace = 0x8140;

// Where a glyph of a cell at (x, y) goes: centred in the cell, or at the pen position
// the Windows text calls used (double-byte at the cell's corner, single bytes nudged).
void PlaceInCell(Font& font, const GlyphImage& g, bool doubleByte, int x, int y, int& gx, int& gy) {
  // Centred example: cell width 16 and advance 8 give gx = x + 8 - 4 = x + 4; the height is
  // centred with the glyph source's cell height, not the glyph's.
  if (font.bCenter) {
    gx = x + font.nCellWidth / 2 - g.advance / 2;
    gy = y + font.nLineHeight / 2 - font.m_pGlyphs->CellHeight() / 2;
  } else if (doubleByte) {
    gx = x;
    gy = y;
  } else {
    // Single bytes get a small offset from the cell corner: with cell width 16 and line height 16,
    // gx = x + 2 and gy = y + 0.
    gx = x + font.nCellWidth / 8;
    gy = y + font.nLineHeight / 16 - 1;
  }
  // The glyph's own bearing is added in every mode, after the cell position.
  gx += g.left;
  gy += g.top;
}

DDRECT RenderCellGlyph(Font& font, DDSURFACEDATA* dst, int x, int y, const char* bytes, size_t n, const DDRECT* clip,
                     bool intoCache = false) {
  const GlyphImage& g = font.m_pGlyphs->Glyph(CodePointOf(bytes, n), font.Mono());
  int gx = 0, gy = 0;
  PlaceInCell(font, g, n == 2, x, y, gx, gy);
  return PaintGlyph(dst, gx, gy, g, font, clip, intoCache);
}

// A cell of a cache holds exactly its own glyph: a glyph that would reach into the
// neighbouring cell is cut, so copying one cell never brings a piece of another.
void RenderIntoCache(Font& font, GlyphCache& cache, int slot, int cx, int cy, const char* bytes, size_t n) {
  const DDRECT cell{cx, cy, cx + cache.nCellWidth, cy + cache.nCellHeight};
  // The cell rectangle is passed as the clip, so the returned painted rectangle never leaves the
  // cell and the ink box always fits in it.
  const DDRECT ink = RenderCellGlyph(font, &cache.sd, cx, cy, bytes, n, &cell, true);
  GlyphCache::InkBox box;
  // When nothing was painted the box stays all zero, which Copy treats as empty.
  if (!ink.Empty()) {
    box.l = static_cast<int16_t>(ink.left - cx);
    box.t = static_cast<int16_t>(ink.top - cy);
    box.r = static_cast<int16_t>(ink.right - cx);
    box.b = static_cast<int16_t>(ink.bottom - cy);
  }
  cache.SetInk(slot, box);
}

void FillHalfCache(Font& font) {
  GlyphCache& c = *font.m_lpFastFont_Half;
  DDClear(&c.sd, 0);
  // Byte by byte: drawn as one string, lead bytes would pair with their neighbours and
  // shift every later cell.
  for (int code = 16; code < 256; ++code) {
    char b = static_cast<char>(code);
    // The slot is the byte value itself: code 0x41 (65) goes to column 1, row 4; codes below 16
    // are never painted, so their ink boxes stay empty.
    RenderIntoCache(font, c, code, (code % 16) * c.nCellWidth, (code / 16) * c.nCellHeight, &b, 1);
  }
  // Clearing the lost flag stops RestoreFonts from repainting this cache again until its surface
  // is lost anew.
  c.sd.bLost = 0;
}

void RedrawFullCache(Font& font) {
  GlyphCache& c = *font.m_lpFastFont_FullAdd;
  DDClear(&c.sd, 0);
  // Each entry keeps its slot position and its two code bytes, so the whole cache can be repainted
  // from the entries alone.
  for (const auto& e : c.entries) {
    RenderIntoCache(font, c, e.nSlot, e.x, e.y, reinterpret_cast<const char*>(e.code), 2);
  }
  c.sd.bLost = 0;
}

const char kFullCachePrefill[] =
    "０１２３４５６７８９ー～、。．！？「」（）・…※→↑↓←＋－＝○●×ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
    "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"
    "まみむめもやゆよらりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽぁぃぅぇぉっゃゅょアイウエオ"
    "カキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴザジズゼゾダヂヅデ"
    "トバビブベボヴパピプペポァィゥェォッャュョ□■☆★％＆＜＞：";

void PrefillFullCache(Font& font) {
  GlyphCache& c = *font.m_lpFastFont_FullAdd;
  // The conversion runs once per process and is shared by every font.
  static const std::string sjis = Utf8ToSjis(kFullCachePrefill);
  // Reads the converted text two bytes at a time as double-byte codes and stops once the cache is
  // full; codes already present are not added twice.
  for (size_t i = 0; i + 1 < sjis.size() && c.nCount < c.nCapacity; i += 2) {
    uint16_t code = static_cast<uint16_t>((static_cast<unsigned char>(sjis[i]) << 8) | static_cast<unsigned char>(sjis[i + 1]));
    if (c.Find(code) < 0) c.Add(code);
  }
  // Cells are painted in one pass after all prefill codes are added.
  RedrawFullCache(font);
}

// Registry of created fonts: CreateFontObj adds a font once, its destructor removes it, and
// RestoreFonts walks it.
std::vector<Font*>& FontList() {
  static std::vector<Font*> list;
  return list;
}

// Counts every successful CreateFontObj call; the value becomes the font's nIndex.
int g_nFontCount = 0;

bool MakeCache(GlyphCache& c, int kind, int cw, int ch, int cols, int rows) {
  c.nKind = kind;
  c.nCellWidth = cw;
  c.nCellHeight = ch;
  // Negative column or row counts become zero, which leads to a cache with no capacity and no
  // surface.
  c.nColumns = std::max(cols, 0);
  c.nRows = std::max(rows, 0);
  c.nCapacity = c.nColumns * c.nRows;
  c.ClearEntries();
  // Such a cache stays usable: Add always returns -1, so every glyph is painted straight onto the
  // destination.
  if (c.nCapacity == 0) return true;  // nothing fits: every glyph is drawn directly
  return DDCreateSurface(&c.sd, c.nColumns * cw, c.nRows * ch, 1);
}

}  // namespace

// --- Tables ----------------------------------------------------------------------

FONTDESC BuiltinFontDesc(int which) {
  // Out-of-range font numbers are clamped to the first or last built-in font instead of failing.
  const cBuiltinFontDesc& b = kBuiltinFonts[static_cast<size_t>(std::clamp(which, 0, FONT_COUNT - 1))];
  FONTDESC d;
  std::snprintf(d.szFaceName, sizeof d.szFaceName, "%s", Utf8ToSjis(b.face).c_str());
  d.nWidth = b.width;
  d.nHeight = b.height;
  d.nCellWidth = b.cellWidth;
  d.nLineHeight = b.lineHeight;
  d.nColor = b.colour;
  d.nWindowSkin = b.windowSkinImage;
  d.nBorderWidth = b.borderWidth;
  d.nBorderColor = b.borderColour;
  d.nSymbolSheet = b.symbolImage;
  d.nCache = b.cache;
  return d;
}

// --- GlyphCache ------------------------------------------------------------------

void GlyphCache::SetInk(int slot, InkBox box) {
  // Grows the ink table to at least 256 entries or the capacity, whichever is larger; slots
  // outside the table are ignored.
  if (m_Ink.size() < static_cast<size_t>(std::max(nCapacity, 256))) m_Ink.resize(static_cast<size_t>(std::max(nCapacity, 256)));
  if (slot >= 0 && static_cast<size_t>(slot) < m_Ink.size()) m_Ink[static_cast<size_t>(slot)] = box;
}

int GlyphCache::Add(uint16_t code) {
  if (nCount >= nCapacity) return -1;
  // The code-to-slot table covers all 65536 codes and is allocated on the first Add only.
  if (m_Slot.empty()) m_Slot.assign(65536, -1);
  GlyphCacheEntry e;
  e.code[0] = static_cast<uint8_t>(code >> 8);
  e.code[1] = static_cast<uint8_t>(code & 0xFF);
  e.nSlot = nCount;
  // Slots fill row by row: with 32 columns, slot 33 sits at (1 * cell width, 1 * cell height).
  e.x = (nCount % nColumns) * nCellWidth;
  e.y = (nCount / nColumns) * nCellHeight;
  entries.push_back(e);
  m_Slot[code] = static_cast<int16_t>(nCount);
  return nCount++;
}

void GlyphCache::ClearEntries() {
  entries.clear();
  m_Slot.clear();
  // Ink boxes are reset to empty for every slot, and the table is sized so that Ink can be called
  // for any byte of the half cache.
  m_Ink.assign(static_cast<size_t>(std::max(nCapacity, 256)), InkBox{});
  nCount = 0;
}

// --- Font ------------------------------------------------------------------------

Font::Font() = default;

Font::~Font() {
  auto& list = FontList();
  // Unregistering first keeps RestoreFonts from reaching a destroyed font.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  for (auto* c : {m_lpFastFont_Half.get(), m_lpFastFont_FullAdd.get()}) {
    // Cache surfaces are released only while the surface layer is still up; otherwise the unique
    // pointers just free the cache objects.
    if (c && DDIsInitialised()) DDReleaseSurface(&c->sd);
  }
}

bool CreateFontObj(Font& font, const FONTDESC& desc, DDSURFACEDATA* lpSkin, DDSURFACEDATA* lpSymbol,
                   const std::string& fontFile) {
  font.szFaceName.assign(desc.szFaceName, strnlen(desc.szFaceName, sizeof desc.szFaceName));
  font.nWidth = desc.nWidth;
  font.nHeight = desc.nHeight;
  font.nCellWidth = std::max(0, desc.nCellWidth);
  font.nLineHeight = std::max(0, desc.nLineHeight);
  font.nColorPal = desc.nColor;
  font.lpSkin = lpSkin;
  font.nBorderWidth = desc.nBorderWidth;
  font.nBorderColor = desc.nBorderColor;
  font.lpSymbol = lpSymbol;
  font.bCache = desc.nCache;
  font.m_bMono = !DDIsDirect3D();

  // Palette numbers outside 0 to 255 fall back to entry 0 for both the ARGB colour and the pixel
  // value.
  uint32_t pal = desc.nColor >= 0 && desc.nColor <= 255 ? static_cast<uint32_t>(desc.nColor) : 0;
  const DDPALENTRY& e = DDGetCommonPalette()[pal];
  font.dwColor = 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
  // On an 8-bit display the pixel value is the palette index itself; otherwise the palette entry
  // is converted to a pixel colour.
  font.dwPixel = DDGetBpp() == 8 ? pal : PalNumToRGB(pal);

  FontFaceFile face = ResolveFontFace(font.szFaceName, fontFile);
  font.m_pGlyphs = cGlyphSource::Get(face, desc.nHeight, desc.nWidth);
  if (!font.m_pGlyphs) {
    WriteReport("no usable font for the face:");
    WriteReportText(SjisToUtf8(font.szFaceName));
    return false;
  }
  // A font created again keeps its place in the list but gets a new index.
  font.nIndex = g_nFontCount++;
  auto& list = FontList();
  if (std::find(list.begin(), list.end(), &font) == list.end()) list.push_back(&font);

  // Caches from an earlier creation of the same font are released before new ones are made, so
  // calling this twice does not leak surfaces.
  for (auto* c : {font.m_lpFastFont_Half.get(), font.m_lpFastFont_FullAdd.get()}) {
    if (c) DDReleaseSurface(&c->sd);
  }
  font.m_lpFastFont_Half.reset();
  font.m_lpFastFont_FullAdd.reset();
  // Only cache flag 1 builds caches; the font still counts as created and draws every glyph
  // directly.
  if (font.bCache != 1) return true;
  // Caches need fixed cells, so a proportional font, or one with no line height, logs this and
  // returns true without caches.
  if (font.nCellWidth == 0 || font.nLineHeight == 0) {
    DebugLog("※フォントクラスで文字間が未設定！");
    return true;
  }
  int cw = font.nCellWidth, lh = font.nLineHeight;
  font.m_lpFastFont_Half = std::make_unique<GlyphCache>();
  if (!MakeCache(*font.m_lpFastFont_Half, 0, cw, lh, 16, 16)) {
    WriteReportDbg("m_lpFastFont_Half Err");
    font.m_lpFastFont_Half.reset();
    PostCloseRequest();
    return false;
  }
  int cols, rows;
  if (DDIsDirect3D()) {
    // Example under Direct3D: cell 16 by 20 gives min(64, 32) = 32 columns and min(51, 32) = 32
    // rows, 1024 slots.
    cols = std::min(1024 / cw, 32);
    rows = std::min(1024 / lh, 32);
  } else {
    cols = std::min(640 / cw, 32);
    rows = std::min(480 / lh, 30);
  }
  font.m_lpFastFont_FullAdd = std::make_unique<GlyphCache>();
  if (!MakeCache(*font.m_lpFastFont_FullAdd, 1, cw, lh, cols, rows)) {
    WriteReportDbg("m_lpFastFont_FullAdd Err");
    font.m_lpFastFont_FullAdd.reset();
    PostCloseRequest();
    return false;
  }
  // The half cache is filled completely here; the full cache gets its prefill codes and grows
  // later as DrawFixed meets new characters.
  FillHalfCache(font);
  PrefillFullCache(font);
  return true;
}

void RestoreFonts() {
  for (Font* f : FontList()) {
    // Only caches whose surface is flagged lost are repainted, each from its own contents.
    if (f->m_lpFastFont_Half && f->m_lpFastFont_Half->sd.bLost) FillHalfCache(*f);
    if (f->m_lpFastFont_FullAdd && f->m_lpFastFont_FullAdd->sd.bLost) RedrawFullCache(*f);
  }
}

// --- Measuring and drawing -------------------------------------------------------

TextSize MeasureString(Font& font, std::string_view text) {
  TextSize s;
  int lines = 1;
  // Fixed cells count characters, one cell each whatever their byte count: "ab\nあいう" gives widest
  // 3, so width 3 * cell width and height 2 * line height.
  if (font.nCellWidth > 0) {
    int chars = 0, widest = 0;
    for (size_t i = 0; i < text.size();) {
      if (text[i] == '\n') {
        widest = std::max(widest, chars);
        chars = 0;
        ++lines;
        ++i;
      } else {
        ++chars;
        i += IsDoubleByteAt(text, i) ? 2 : 1;
      }
    }
    widest = std::max(widest, chars);
    s.width = widest * font.nCellWidth;
  } else {
    size_t start = 0;
    while (true) {
      size_t nl = text.find('\n', start);
      std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      // A font without a typeface measures zero width here but still gets a height from its line
      // count.
      if (font.m_pGlyphs) s.width = std::max(s.width, font.m_pGlyphs->TextWidth(line));
      if (nl == std::string_view::npos) break;
      ++lines;
      start = nl + 1;
    }
  }
  s.height = lines * font.nLineHeight;
  return s;
}

namespace {

// Symbol pictures need fixed cells and a symbol sheet; `plain` turns them off.
bool SymbolsActive(const Font& font, int plain) { return !plain && font.lpSymbol && font.nCellWidth > 0; }

void DrawFixed(Font& font, DDSURFACEDATA* dst, int x, int y, std::string_view text, int plain, const DDRECT* clip) {
  const int cw = font.nCellWidth, lh = font.nLineHeight;
  const bool symbols = SymbolsActive(font, plain);
  GlyphCache* half = font.m_lpFastFont_Half.get();
  GlyphCache* full = font.m_lpFastFont_FullAdd.get();
  // The copier's destructor flushes as well, but the explicit Flush before the symbol pass keeps
  // cache copies drawn under the symbols.
  cCellCopier cells(dst, clip);
  int ox = 0, oy = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsDoubleByteAt(text, i)) {
      uint16_t code = static_cast<uint16_t>((b << 8) | static_cast<unsigned char>(text[i + 1]));
      if (code != kFullWidthSpace) {
        int slot = -1;
        if (full) {
          slot = full->Find(code);
          // A code not yet cached is added and painted into its new cell before the copy; when the
          // cache is full Add returns -1 and the glyph is painted directly.
          if (slot < 0) {
            slot = full->Add(code);
            if (slot >= 0) {
              const GlyphCacheEntry& e = full->entries.back();
              RenderIntoCache(font, *full, slot, e.x, e.y, text.data() + i, 2);
            }
          }
        }
        if (slot >= 0) {
          cells.Copy(x + ox, y + oy, *full, slot, (slot % full->nColumns) * cw, (slot / full->nColumns) * lh);
        } else {
          ++font.nDirectGlyphs;
          // Queued copies are sent before painting directly so that earlier characters still land
          // before this one.
          cells.Flush();
          RenderCellGlyph(font, dst, x + ox, y + oy, text.data() + i, 2, clip);
        }
      }
      ox += cw;
      i += 2;
      continue;
    }
    if (b == '\n') {
      ox = 0;
      oy += lh;
    } else if (b == ' ' || (symbols && b >= 'a' && b <= 'z')) {
      ox += cw;
    } else {
      if (half) {
        // The half cache always has the cell for every byte value; bytes whose cell is empty are
        // skipped inside Copy.
        cells.Copy(x + ox, y + oy, *half, b, (b % 16) * cw, (b / 16) * lh);
      } else {
        ++font.nDirectGlyphs;
        cells.Flush();
        RenderCellGlyph(font, dst, x + ox, y + oy, text.data() + i, 1, clip);
      }
      ox += cw;
    }
    ++i;
  }
  cells.Flush();
  if (!symbols) return;
  ox = 0;
  oy = 0;
  // Walks the text again with the same pen rules so each symbol lands in the cell the first pass
  // left blank.
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsDoubleByteAt(text, i)) {
      ox += cw;
      i += 2;
      continue;
    }
    if (b == '\n') {
      ox = 0;
      oy += lh;
    } else {
      // Letter b takes the sheet column b - 'a': for 'c' the source x is 2 * cell width, row 0.
      if (b >= 'a' && b <= 'z') BltClipped(dst, x + ox, y + oy, cw, lh, font.lpSymbol, cw * (b - 'a'), 0, clip);
      ox += cw;
    }
    ++i;
  }
}

void DrawProportional(Font& font, DDSURFACEDATA* dst, int x, int y, std::string_view text, const DDRECT* clip) {
  int pen = x;
  for (size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\n') {
      pen = x;
      y += font.nLineHeight;
      ++pos;
      continue;
    }
    // Advances pos past one or two bytes and returns the decoded character.
    uint32_t cp = NextSjisCodePoint(text, pos);
    const GlyphImage& g = font.m_pGlyphs->Glyph(cp, font.Mono());
    PaintGlyph(dst, pen + g.left, y + g.top, g, font, clip);
    pen += g.advance;
  }
}

}  // namespace

void DrawString(Font& font, DDSURFACEDATA* lpDst, int x, int y, std::string_view text, int plain) {
  // Fonts without a typeface, null destinations and empty text draw nothing.
  if (!font.Created() || !lpDst || text.empty()) return;
  // Drawing straight into a Direct3D render target blends the glyphs in place. Every
  // other destination gets the text as the Windows path produced it: rendered into a
  // screen-sized work picture and copied back with the colour key, which cuts the text
  // to its measured rectangle and to the screen size. Painting straight into the
  // destination inside that rectangle gives the same picture without the two extra
  // copies.
  DDSURFACEDATA* real = DDDrawTarget(lpDst);
  bool renderTarget = real && real->lpDT && real->lpDT->bRenderTarget;
  DDRECT clip{};
  const DDRECT* pclip = nullptr;
  if (!renderTarget) {
    TextSize s = MeasureString(font, text);
    // Example: text measured 300 wide at x = 100 clips to [100, 400); a measure wider than the
    // screen is cut to the screen size.
    clip = DDRECT{x, y, x + std::min(s.width, kScreenWidth), y + std::min(s.height, kScreenHeight)};
    pclip = &clip;
  }
  if (font.nCellWidth > 0) {
    DrawFixed(font, lpDst, x, y, text, plain, pclip);
  } else {
    DrawProportional(font, lpDst, x, y, text, pclip);
  }
}


void DrawStringF(Font& font, DDSURFACEDATA* lpDst, int x, int y, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The text is formatted into a std::string first, then drawn with symbols on.
  std::string text = FormatV(format, ap);
  va_end(ap);
  DrawString(font, lpDst, x, y, text, 0);
}

void DrawWindowFrame(DDSURFACEDATA* lpDst, int x, int y, int width, int height, DDSURFACEDATA* lpSkin, int border,
                     int borderColor) {
  if (!lpDst) return;
  // The skin is copied at its source origin into the frame's rectangle before the border is drawn.
  if (lpSkin) DDBlt(lpDst, x, y, width, height, lpSkin, 0, 0, 0);
  if (border <= 0) return;
  uint32_t colour = borderColor >= 0 && borderColor <= 255 ? static_cast<uint32_t>(borderColor) : 0;
  // The border lies outside the rectangle: with border 2 at (10, 10) size 100 by 50, the top strip
  // is 104 by 2 at (8, 8), the bottom strip at y 60, and the side strips sit in rows 10 to 59.
  int ox = x - border, oy = y - border, ow = width + 2 * border;
  DDFillRect(lpDst, ox, oy, ow, border, colour);
  DDFillRect(lpDst, ox, y + height, ow, border, colour);
  DDFillRect(lpDst, ox, y, border, height, colour);
  DDFillRect(lpDst, x + width, y, border, height, colour);
}

void DrawMessageWindow(Font& font, DDSURFACEDATA* lpDst, int x, int y, int width, int height, std::string_view text,
                       int leftMargin) {
  // A zero width or height makes both measured from the text, the left margin added to the width.
  if (width == 0 || height == 0) {
    TextSize s = MeasureString(font, text);
    width = leftMargin + s.width;
    height = s.height;
  }
  int skinW = font.lpSkin ? font.lpSkin->nWidth : kScreenWidth;
  int skinH = font.lpSkin ? font.lpSkin->nHeight : kScreenHeight;
  // Centring example: skin 640 wide and window 200 wide give x = 320 - 100 = 220; without a skin
  // the screen size is used.
  if (x == 10000) x = skinW / 2 - width / 2;
  if (y == 10000) y = skinH / 2 - height / 2;
  DrawWindowFrame(lpDst, x, y, width, height, font.lpSkin, font.nBorderWidth, font.nBorderColor);
  // The text starts at the frame's top, shifted right by the margin only.
  DrawString(font, lpDst, x + leftMargin, y, text, 0);
}

void DrawMessageWindowF(Font& font, DDSURFACEDATA* lpDst, int x, int y, int width, int height, int leftMargin,
                        const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = FormatV(format, ap);
  va_end(ap);
  DrawMessageWindow(font, lpDst, x, y, width, height, text, leftMargin);
}

void MakeDigitSheet(DDSURFACEDATA* lpSheet, Font& font) {
  if (!lpSheet) return;
  DDClear(lpSheet, 0);
  // Digits 0 to 9 land one per cell, so a fixed-cell font gives digit d at x = d * cell width, as
  // DrawNumber expects.
  DrawString(font, lpSheet, 0, 0, "0123456789", 0);
}

void DrawNumber(DDSURFACEDATA* lpDst, int x, int y, int digitWidth, int digitHeight, DDSURFACEDATA* lpSheet, int sx,
                int sy, int transparent, int64_t value, int minDigits, int center) {
  if (!lpDst || !lpSheet) return;
  if (value < 0) value = 0;  // shown values are never negative; a stray one shows as 0
  int digits = 1;
  // Counts decimal digits: 0 gives 1, 12345 gives 5; values of more than ten digits draw nothing.
  for (int64_t v = value / 10; v > 0; v /= 10) ++digits;
  if (digits > 10) return;
  // Short numbers are pushed right and not zero-padded: digit width 8, minDigits 5 and 3 digits
  // shift by 16, or by 8 when centred.
  if (digits < minDigits) {
    int shift = digitWidth * (minDigits - digits);
    x += center ? shift / 2 : shift;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
  for (int i = 0; i < digits; ++i) {
    int d = buf[i] - '0';
    // Each digit picks its column in the sheet: digit d starts at sx + d * digit width.
    DDBlt(lpDst, x + digitWidth * i, y, digitWidth, digitHeight, lpSheet, sx + digitWidth * d, sy, transparent);
  }
}

void DrawDebugText(DDSURFACEDATA* lpDst, int x, int y, int cellWidth, int cellHeight, DDSURFACEDATA* lpSheet,
                   std::string_view text) {
  if (!lpDst || !lpSheet || cellWidth <= 0 || cellHeight <= 0) return;
  int cx = x, cy = y;
  for (unsigned char c : text) {
    if (c == '\n') {
      cx = x;
      cy += cellHeight;
      continue;
    }
    int row = c / 16;
    // The sheet row is the byte's high nibble, lowered for two byte ranges: 0xB0 uses row 11 - 10
    // = 1 and 0xC5 uses row 12 - 4 = 8.
    if (c >= 0xA6 && c <= 0xBF) row -= 10;
    else if (c >= 0xC0 && c <= 0xDD) row -= 4;
    DDBlt(lpDst, cx, cy, cellWidth, cellHeight, lpSheet, (c % 16) * cellWidth, row * cellHeight, 1);
    cx += cellWidth;
    // Text wraps to the start column once the next cell would start at or beyond the screen width.
    if (cx >= kScreenWidth) {
      cx = x;
      cy += cellHeight;
    }
  }
}

// --- The game's fonts ------------------------------------------------------------

namespace {
// Owns the game's fonts and one digit sheet per font; `ready` is set only after every font and
// sheet was made.
struct GameFonts {
  Font fonts[FONT_COUNT];
  DDSURFACEDATA digits[FONT_COUNT];
  bool ready = false;
};
std::unique_ptr<GameFonts>& GameFontsSlot() {
  static std::unique_ptr<GameFonts> slot;
  return slot;
}
}  // namespace

bool InitGameFonts(const GameFontSetup& setup) {
  auto& slot = GameFontsSlot();
  // Any earlier set of fonts and sheets is released before a new one is built.
  ReleaseGameFonts();
  slot = std::make_unique<GameFonts>();
  bool ok = true;
  for (int i = 0; i < FONT_COUNT; ++i) {
    FONTDESC d = BuiltinFontDesc(i);
    // The setup's face replaces the built-in face name for every font.
    std::snprintf(d.szFaceName, sizeof d.szFaceName, "%s", Utf8ToSjis(FontFaceName(setup.nFaceIndex)).c_str());
    // Cache setting 2 is resolved here from the setup: non-zero gives caches, zero gives none.
    if (d.nCache == 2) d.nCache = setup.nCacheSetting ? 1 : 0;
    Font& f = slot->fonts[i];
    if (i == FONT_16) f.bCenter = setup.bCenter16 != 0;
    // A font without a usable face draws nothing; the game still runs.
    if (!CreateFontObj(f, d, setup.lpSkin, setup.lpSymbol, setup.fontFile)) ok = false;
    // A close request, such as one posted by a failed cache, stops start-up at once and leaves the
    // slot built but not ready.
    if (CloseRequested()) return false;
    DDSURFACEDATA& sheet = slot->digits[i];
    // The sheet is ten cells wide and one line high, at least 1 by 1 pixels, so a proportional
    // font still gets a sheet.
    if (!DDCreateSurface(&sheet, 10 * std::max(1, f.nCellWidth), std::max(1, f.nLineHeight), 1)) return false;
    MakeDigitSheet(&sheet, f);
  }
  slot->ready = true;
  return ok;
}

void ReleaseGameFonts() {
  auto& slot = GameFontsSlot();
  if (!slot) return;
  if (DDIsInitialised()) {
    // Digit sheets are released only while the surface layer is up; resetting the slot destroys
    // the fonts, whose destructors release their caches.
    for (auto& d : slot->digits) DDReleaseSurface(&d);
  }
  slot.reset();
}

Font* GameFont(int which) {
  auto& slot = GameFontsSlot();
  // Null before InitGameFonts, after ReleaseGameFonts, or for a number outside the font range.
  if (!slot || which < 0 || which >= FONT_COUNT) return nullptr;
  return &slot->fonts[which];
}

DDSURFACEDATA* GameDigitSheet(int which) {
  auto& slot = GameFontsSlot();
  if (!slot || which < 0 || which >= FONT_COUNT) return nullptr;
  return &slot->digits[which];
}

void DrawFpsText(DDSURFACEDATA* lpDst, int figure, uint32_t averageMs, int showFps) {
  if (!showFps) return;
  // showFps 2 selects the 10-dot font; any other non-zero value selects the 16-dot font.
  Font* f = GameFont(showFps == 2 ? FONT_10 : FONT_16);
  if (!f) return;
  if (showFps == 2) {
    DrawStringF(*f, lpDst, 549, 469, "FPS%2d(%2d)", figure, static_cast<int>(averageMs));
  } else {
    DrawStringF(*f, lpDst, 495, 463, "FPS%2d(%2d)", figure, static_cast<int>(averageMs));
  }
}
