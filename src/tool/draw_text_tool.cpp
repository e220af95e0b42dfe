// vessorin-tool draw-text: a text drawn with the game's fonts, as a PNG, for checking
// glyphs by eye.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/glyph_source.h"
#include "graphics/png.h"
#include "graphics/surface.h"
#include "base/text_codec.h"
#include "tool/tool.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: vessorin-tool draw-text TEXT [--font 10|16|32] -o OUT.png\n"
               "         [--face NAME] [--font-file FILE] [--direct3d] [--scale N]\n"
               "  TEXT is UTF-8; it is converted to Shift-JIS and drawn as the game draws it\n"
               "  (white on black). --face takes a Windows face name (default \"ＭＳ ゴシック\"),\n"
               "  --font-file a font file that replaces it, --direct3d keeps grey glyph edges,\n"
               "  --scale enlarges every pixel N times (1 to 16).\n");
}

int RunDrawText(const std::vector<std::string>& args) {
  std::string text, out, face = "ＭＳ ゴシック", fontFile;
  int size = 16, scale = 1;
  bool d3d = false, haveText = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--font") {
      if (!value(v)) return Usage(), 2;
      size = std::atoi(v.c_str());
    } else if (a == "-o") {
      if (!value(out)) return Usage(), 2;
    } else if (a == "--face") {
      if (!value(face)) return Usage(), 2;
    } else if (a == "--font-file") {
      if (!value(fontFile)) return Usage(), 2;
    } else if (a == "--scale") {
      if (!value(v)) return Usage(), 2;
      scale = std::atoi(v.c_str());
    } else if (a == "--direct3d") {
      d3d = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (!haveText) {
      text = a;
      haveText = true;
    } else {
      std::fprintf(stderr, "draw-text: unexpected argument: %s\n", a.c_str());
      return 2;
    }
  }
  int which = size == 10 ? FONT_10 : size == 16 ? FONT_16 : size == 32 ? FONT_32 : -1;
  if (!haveText || out.empty() || which < 0 || scale < 1 || scale > 16) {
    Usage();
    return 2;
  }

  DDINITPARAMS p;
  p.nBackEnd = d3d ? DD_BACKEND_DIRECT3D : DD_BACKEND_DIRECTDRAW;
  p.nBpp = 32;
  if (!DDInit(p)) {
    std::fprintf(stderr, "draw-text: the drawing layer cannot start\n");
    return 1;
  }
  DDPALENTRY* pal = DDGetCommonPalette();
  pal[0] = DDPALENTRY{255, 0, 255, 1};
  pal[1] = DDPALENTRY{0, 0, 0, 1};
  FONTDESC desc = BuiltinFontDesc(which);
  std::snprintf(desc.szFaceName, sizeof desc.szFaceName, "%s", Utf8ToSjis(face).c_str());
  pal[desc.nColor] = DDPALENTRY{255, 255, 255, 1};
  DDSetHardwarePalette(pal);
  DDSetTransmit(255, 0, 255);
  if (desc.nCache == 2) desc.nCache = d3d ? 0 : 1;

  int rc = 0;
  {
    Font font;
    if (!CreateFontObj(font, desc, nullptr, nullptr, fontFile)) {
      std::fprintf(stderr, "draw-text: no usable font for %s\n", face.c_str());
      DDRelease();
      return 1;
    }
    std::string sjis = Utf8ToSjis(text);
    TextSize s = MeasureString(font, sjis);
    const int margin = 4;
    int w = std::max(1, s.width + 2 * margin), h = std::max(1, s.height + 2 * margin);
    DDSURFACEDATA canvas;
    if (!DDCreateSurface(&canvas, w, h, 0)) {
      std::fprintf(stderr, "draw-text: the text is too large to draw\n");
      DDRelease();
      return 1;
    }
    DDClear(&canvas, 1);
    DrawString(font, &canvas, margin, margin, sjis, 1);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * scale * h * scale);
    for (int y = 0; y < h * scale; ++y)
      for (int x = 0; x < w * scale; ++x)
        pixels[static_cast<size_t>(y) * w * scale + x] = DDGetPixelARGB(&canvas, x / scale, y / scale) & 0xFFFFFF;
    if (!WritePngFile(out, w * scale, h * scale, pixels.data())) {
      std::fprintf(stderr, "draw-text: cannot write %s\n", out.c_str());
      rc = 1;
    } else {
      std::printf("%s: %dx%d, face %s (%s)\n", out.c_str(), w * scale, h * scale, font.m_pGlyphs->Face().family.c_str(),
                  font.m_pGlyphs->Face().path.c_str());
    }
    DDReleaseSurface(&canvas);
  }
  DDRelease();
  return rc;
}

const bool kReg = RegisterToolCommand("draw-text", "draw a UTF-8 text with the game's fonts into a PNG", RunDrawText);

}  // namespace
