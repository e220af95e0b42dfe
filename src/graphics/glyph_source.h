#pragma once
// Glyphs for the game's fonts, rasterised by FreeType from faces found through fontconfig.
//
// The game names Windows typefaces ("ＭＳ ゴシック" and friends). They are mapped to the
// Japanese fonts Debian ships; any other name is handed to fontconfig together with
// lang=ja, because without it fontconfig happily answers with a Latin font that has no
// kana at all. A player may also name a font file, which then replaces every face.
//
// Sizes follow the Windows convention the game was written against: a positive height
// is the whole cell, ascent plus descent, not the em size.
//
// Every glyph is rasterised once per source and kept: later requests are lookups.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FontFaceFile {
  std::string path;    // font file; empty when nothing usable was found
  int index = 0;       // face index inside a collection
  std::string family;  // the family fontconfig (or the override) gave
};

// Which font file stands for a Windows face name. `faceSjis` is the Shift-JIS name as
// the game stores it. A non-empty `overrideFile` wins when it can be opened.
FontFaceFile ResolveFontFace(std::string_view faceSjis, const std::string& overrideFile = {});

// The Debian family that stands for one of the Windows Japanese faces, or "" when the
// name is not one of them (then fontconfig decides).
std::vector<std::string> KnownFamiliesFor(std::string_view faceUtf8);

// One rasterised glyph. The bitmap's top-left lies at (pen x + left, cell top + top).
struct GlyphImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;               // horizontal advance in dots
  std::vector<uint8_t> coverage;  // width * height, 0..255; only 0 or 255 when mono
};

class cGlyphSource {
 public:
  ~cGlyphSource();
  cGlyphSource(const cGlyphSource&) = delete;
  cGlyphSource& operator=(const cGlyphSource&) = delete;

  // A source for `face` at `height` dots (ascent + descent) and Windows width `width`
  // (0 = the face's own proportions). Sources are shared between callers that ask for
  // the same face and size. Null when the face cannot be opened.
  static std::shared_ptr<cGlyphSource> Get(const FontFaceFile& face, int height, int width);

  int CellHeight() const { return m_nCellHeight; }
  int Ascent() const { return m_nAscent; }
  const FontFaceFile& Face() const { return m_Face; }

  // The glyph of code point `cp`; a code point no face knows gives an empty image with
  // the advance of a half-width cell. Mono glyphs have hard edges (colour-keyed
  // surfaces cannot hold grey), the others are anti-aliased.
  const GlyphImage& Glyph(uint32_t cp, bool mono);
  // Horizontal advance, as GetTextExtentPoint would report it for one character.
  int Advance(uint32_t cp);
  // Extent of a Shift-JIS text of one line: advances summed.
  int TextWidth(std::string_view sjis);
  // How many rasterisations this source has done (for tests of the caching).
  uint64_t RenderCount() const { return m_nRenders; }

 private:
  struct Impl;
  cGlyphSource() = default;
  std::unique_ptr<Impl> m_pImpl;
  FontFaceFile m_Face;
  int m_nCellHeight = 0;
  int m_nAscent = 0;
  uint64_t m_nRenders = 0;
};
