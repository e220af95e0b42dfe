/*
 * Maps the game's Shift-JIS Windows face names to font files, using a built-in table of known
 * Japanese faces and then a fontconfig query. It opens the chosen file with FreeType at a size
 * converted from the Windows cell height and average width, and caches every rendered glyph. Data
 * flows from ResolveFontFace, which gives a FontFaceFile, to cGlyphSource::Get, which shares one
 * source per path, index, height and width. From there it reaches Glyph, Advance and TextWidth.
 * One global mutex guards FreeType and fontconfig, each source's own mutex guards its caches, and
 * a fallback gothic face is opened lazily on the first missing glyph.
 */
#include "graphics/glyph_source.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "base/report.h"
#include "base/text_codec.h"

namespace {

// FreeType's library object is not safe to share between threads while faces are being
// created, and fontconfig's configuration is built once; one lock covers both.
std::mutex& LibraryMutex() {
  static std::mutex m;
  return m;
}

// Created once on first use; null when FreeType fails to start, so every caller checks the result
// before use.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

bool FontconfigReady() {
  static bool ok = FcInit() == FcTrue;
  return ok;
}

// Names compared without spaces (half or full width) and without case, so that
// "ＭＳ ゴシック", "ＭＳゴシック" and "MS Gothic"/"ms gothic" meet their entries.
std::string NormaliseFaceName(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == ' ' || c == '\t') continue;
    // U+3000 is the three UTF-8 bytes E3 80 80; all three are skipped together.
    if (c == 0xE3 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
        static_cast<unsigned char>(utf8[i + 2]) == 0x80) {  // U+3000
      i += 2;
      continue;
    }
    // Only ASCII is lowered; bytes of multibyte characters pass unchanged, so full-width letters
    // are not case-folded.
    out.push_back(c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c));
  }
  return out;
}

struct KnownFace {
  const char* name;
  std::vector<std::string> families;
};

const std::vector<KnownFace>& KnownFaces() {
  static const std::vector<KnownFace> faces = {
      {"ＭＳ ゴシック", {"IPAGothic", "VL Gothic"}},
      {"MS Gothic", {"IPAGothic", "VL Gothic"}},
      {"ＭＳ Ｐゴシック", {"IPAPGothic", "VL PGothic"}},
      {"MS PGothic", {"IPAPGothic", "VL PGothic"}},
      {"MS UI Gothic", {"IPAPGothic", "VL PGothic"}},
      {"ＭＳ 明朝", {"IPAMincho"}},
      {"MS Mincho", {"IPAMincho"}},
      {"ＭＳ Ｐ明朝", {"IPAPMincho", "IPAMincho"}},
      {"MS PMincho", {"IPAPMincho", "IPAMincho"}},
  };
  return faces;
}

bool FamilyListHas(FcPattern* p, const std::string& want) {
  std::string w = NormaliseFaceName(want);
  FcChar8* fam = nullptr;
  // Walks every family name fontconfig lists for the match, not just the first, so a match listing
  // the wanted name in any position counts.
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
    if (NormaliseFaceName(reinterpret_cast<const char*>(fam)) == w) return true;
  }
  return false;
}

// Asks fontconfig for `family` (empty: any) in Japanese. With `exact`, an answer from
// another family counts as no answer, so that the next candidate can be tried.
FontFaceFile Match(const std::string& family, bool exact) {
  FontFaceFile out;
  if (!FontconfigReady()) return out;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return out;
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Substitution must precede FcFontMatch, as fontconfig expects; without it the configured
  // aliases and defaults are never applied.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  if (match) {
    FcChar8* file = nullptr;
    int index = 0;
    FcChar8* fam = nullptr;
    // Without `exact`, any file fontconfig returns is accepted, whatever its family.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        (!exact || FamilyListHas(match, family))) {
      out.path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
      if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch) out.family = reinterpret_cast<const char*>(fam);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return out;
}

// Integer pixel sizes keep TrueType hinting (and so the mono glyphs) sharp.
struct Sizing {
  int emY = 0;
  int emX = 0;
  int ascent = 0;
};

Sizing SizeFor(FT_Face face, int height, int width) {
  Sizing s;
  // A zero units-per-em would divide by zero below, so 1000 is used instead.
  int upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  int asc = face->ascender;
  int desc = -face->descender;
  int avgWidth = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
    avgWidth = os2->xAvgCharWidth;
  }
  // With no usable metrics the em is split four to one; for upem 1000 that gives ascent 800 and
  // descent 200.
  if (asc + desc <= 0) {
    asc = upem * 4 / 5;
    desc = upem - asc;
  }
  int h = std::abs(height);
  if (h == 0) h = 16;
  // Positive: the cell (ascent + descent) is `height`. Negative: the em is |height|.
  double em = height > 0 ? static_cast<double>(h) * upem / (asc + desc) : h;
  s.emY = std::max(1, static_cast<int>(std::lround(em)));
  s.ascent = static_cast<int>(std::lround(static_cast<double>(asc) * s.emY / upem));
  s.emX = s.emY;
  if (width > 0) {
    // The Windows width is the average character width.
    double avgAtEm = avgWidth > 0 ? static_cast<double>(avgWidth) / upem : 0.5;
    // Example: xAvgCharWidth 500 at upem 1000 gives 0.5 per em, so width 8 becomes emX 16.
    s.emX = std::max(1, static_cast<int>(std::lround(width / avgAtEm)));
  }
  return s;
}

}  // namespace

std::vector<std::string> KnownFamiliesFor(std::string_view faceUtf8) {
  std::string n = NormaliseFaceName(faceUtf8);
  for (const auto& k : KnownFaces()) {
    if (NormaliseFaceName(k.name) == n) return k.families;
  }
  return {};
}

FontFaceFile ResolveFontFace(std::string_view faceSjis, const std::string& overrideFile) {
  // Held for the whole call, covering both FT_New_Face and the fontconfig queries in Match.
  std::lock_guard<std::mutex> lock(LibraryMutex());
  if (!overrideFile.empty()) {
    FT_Face f = nullptr;
    // The override face is opened only to read its family name and then closed; its index is
    // always 0. If it cannot be opened, the failure is reported and the lookup falls through to
    // the face name.
    if (Library() && FT_New_Face(Library(), overrideFile.c_str(), 0, &f) == 0) {
      FontFaceFile out{overrideFile, 0, f->family_name ? f->family_name : ""};
      FT_Done_Face(f);
      return out;
    }
    WriteReport("font file cannot be opened: %s", overrideFile.c_str());
  }
  std::string utf8 = SjisToUtf8(faceSjis);
  // Known families are tried in table order, and only an exact family match is taken. The last
  // resort lets fontconfig pick any Japanese-capable font.
  for (const auto& fam : KnownFamiliesFor(utf8)) {
    FontFaceFile f = Match(fam, true);
    if (!f.path.empty()) return f;
  }
  return Match(utf8, false);
}

struct cGlyphSource::Impl {
  struct FaceSlot {
    FT_Face face = nullptr;
    Sizing size;
  };
  FaceSlot primary;
  FaceSlot fallback;  // a Japanese gothic, for characters the chosen face lacks
  bool fallbackTried = false;
  int width = 0;
  std::mutex mutex;
  std::unordered_map<uint64_t, GlyphImage> glyphs;  // looked up only, never walked
  std::unordered_map<uint32_t, int> advances;

  // Faces are freed under the library lock, as they were created under it.
  ~Impl() {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    if (primary.face) FT_Done_Face(primary.face);
    if (fallback.face) FT_Done_Face(fallback.face);
  }
};

cGlyphSource::~cGlyphSource() = default;

namespace {
// Callers must hold LibraryMutex. On failure `face` is left null.
bool OpenSized(const FontFaceFile& file, int height, int width, FT_Face& face, Sizing& size) {
  if (!Library() || file.path.empty()) return false;
  if (FT_New_Face(Library(), file.path.c_str(), file.index, &face) != 0) {
    face = nullptr;
    return false;
  }
  // A face without a Unicode charmap, or without outlines, falls back to its first fixed strike
  // when it has one.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || !FT_IS_SCALABLE(face)) {
    // Bitmap-only or non-Unicode faces: take whatever charmap and the nearest strike.
    if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
  }
  size = SizeFor(face, height, width);
  if (FT_IS_SCALABLE(face)) FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size.emX), static_cast<FT_UInt>(size.emY));
  return true;
}
}  // namespace

std::shared_ptr<cGlyphSource> cGlyphSource::Get(const FontFaceFile& face, int height, int width) {
  static std::mutex registryMutex;
  // Weak pointers: a source lives only while some caller holds it. A later Get with an expired
  // entry builds a fresh source and overwrites the entry.
  static std::map<std::tuple<std::string, int, int, int>, std::weak_ptr<cGlyphSource>> registry;
  std::lock_guard<std::mutex> reg(registryMutex);
  auto key = std::make_tuple(face.path, face.index, height, width);
  if (auto it = registry.find(key); it != registry.end()) {
    if (auto live = it->second.lock()) return live;
  }
  std::shared_ptr<cGlyphSource> src(new cGlyphSource());
  src->m_pImpl = std::make_unique<Impl>();
  src->m_Face = face;
  src->m_pImpl->width = width;
  {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    // On failure nothing is registered, so the next Get with the same key tries to open the file
    // again.
    if (!OpenSized(face, height, width, src->m_pImpl->primary.face, src->m_pImpl->primary.size)) return nullptr;
  }
  // A non-positive height has no cell size of its own, so the em height stands in as the cell
  // height.
  src->m_nCellHeight = height > 0 ? height : src->m_pImpl->primary.size.emY;
  src->m_nAscent = src->m_pImpl->primary.size.ascent;
  registry[key] = src;
  return src;
}

const GlyphImage& cGlyphSource::Glyph(uint32_t cp, bool mono) {
  std::lock_guard<std::mutex> lock(m_pImpl->mutex);
  // The mono flag is the low bit, so the anti-aliased and mono images of one code point are cached
  // separately.
  uint64_t key = (static_cast<uint64_t>(cp) << 1) | (mono ? 1u : 0u);
  auto it = m_pImpl->glyphs.find(key);
  if (it != m_pImpl->glyphs.end()) return it->second;

  GlyphImage img;
  // Used when no face has the glyph: emY 16 gives an advance of 8.
  img.advance = std::max(1, m_pImpl->primary.size.emY / 2);
  // Control characters and bytes that are no character draw nothing.
  bool drawable = cp >= 0x20 && cp != 0x7F && !(cp >= 0xF700 && cp <= 0xF7FF);
  Impl::FaceSlot* slot = &m_pImpl->primary;
  FT_UInt index = drawable ? FT_Get_Char_Index(slot->face, cp) : 0;
  if (drawable && index == 0) {
    // The fallback is resolved at most once per source, even when resolution finds nothing.
    if (!m_pImpl->fallbackTried) {
      m_pImpl->fallbackTried = true;
      FontFaceFile fb = ResolveFontFace("\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");  // ＭＳ ゴシック
      std::lock_guard<std::mutex> libLock(LibraryMutex());
      // Resolving to this source's own file would only repeat the lookup that just failed, so the
      // fallback is not opened then.
      if (fb.path != m_Face.path || fb.index != m_Face.index) {
        OpenSized(fb, m_nCellHeight, m_pImpl->width, m_pImpl->fallback.face, m_pImpl->fallback.size);
      }
    }
    if (m_pImpl->fallback.face) {
      FT_UInt fi = FT_Get_Char_Index(m_pImpl->fallback.face, cp);
      if (fi != 0) {
        slot = &m_pImpl->fallback;
        index = fi;
      }
    }
  }
  if (index != 0) {
    FT_Int32 flags = FT_LOAD_RENDER | (mono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(slot->face, index, flags) == 0) {
      ++m_nRenders;
      FT_GlyphSlot g = slot->face->glyph;
      // The advance is in 26.6 fixed point; adding 32 rounds to the nearest dot. For example, 544
      // (8.5 dots) becomes 9.
      img.advance = static_cast<int>((g->advance.x + 32) >> 6);
      img.left = g->bitmap_left;
      // Tops are measured down from the cell top using this source's ascent, even for fallback
      // glyphs.
      img.top = m_nAscent - g->bitmap_top;
      const FT_Bitmap& bm = g->bitmap;
      img.width = static_cast<int>(bm.width);
      img.height = static_cast<int>(bm.rows);
      img.coverage.assign(static_cast<size_t>(img.width) * static_cast<size_t>(img.height), 0);
      for (int y = 0; y < img.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < img.width; ++x) {
          uint8_t v = 0;
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Mono rows pack eight pixels per byte, most significant bit first: x = 10 reads byte
            // 1 with mask 0x20.
            v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            v = row[x];
            if (mono) v = v >= 128 ? 255 : 0;
          }
          img.coverage[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] = v;
        }
      }
    }
  }
  // Keyed by code point alone, so whichever rendering, mono or not, was made last supplies
  // Advance.
  m_pImpl->advances[cp] = img.advance;
  return m_pImpl->glyphs.emplace(key, std::move(img)).first->second;
}

int cGlyphSource::Advance(uint32_t cp) {
  {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    auto it = m_pImpl->advances.find(cp);
    if (it != m_pImpl->advances.end()) return it->second;
  }
  return Glyph(cp, true).advance;
}

int cGlyphSource::TextWidth(std::string_view sjis) {
  int w = 0;
  size_t pos = 0;
  while (pos < sjis.size()) {
    uint32_t cp = NextSjisCodePoint(sjis, pos);
    // Line breaks add no width.
    if (cp == '\n' || cp == '\r') continue;
    w += Advance(cp);
  }
  return w;
}
