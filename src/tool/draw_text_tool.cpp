// vessorin-tool draw-text: a text drawn with the game's fonts, as a PNG, for checking
// glyphs by eye.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "graphics/font.h"
#include "graphics/glyph_source.h"
#include "graphics/png.h"
#include "graphics/surface.h"
#include "base/text_codec.h"
#include "tool/tool.h"

namespace {

// Options of draw-text with their defaults: a 16-dot font, no enlargement and the DirectDraw back
// end.
struct sDrawTextArgs {
  std::string text, out, face = "ＭＳ ゴシック", fontFile;
  int size = 16, scale = 1;
  bool d3d = false;
};

int RunDrawText(const sDrawTextArgs& a) {
  const std::string& text = a.text;
  const std::string& out = a.out;
  const std::string& face = a.face;
  const int scale = a.scale;
  const bool d3d = a.d3d;
  // Only 10, 16 and 32 pass the option's check, so any other size here means 32.
  const int which = a.size == 10 ? FONT_10 : a.size == 16 ? FONT_16 : FONT_32;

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
  // The face is converted to Shift-JIS and cut to fit the descriptor's fixed buffer.
  std::snprintf(desc.szFaceName, sizeof desc.szFaceName, "%s", Utf8ToSjis(face).c_str());
  pal[desc.nColor] = DDPALENTRY{255, 255, 255, 1};
  DDSetHardwarePalette(pal);
  // The transmit colour matches the RGB set for palette index 0.
  DDSetTransmit(255, 0, 255);
  // A cache setting of 2 in the built-in descriptor is resolved by back end before the font is
  // made.
  if (desc.nCache == 2) desc.nCache = d3d ? 0 : 1;

  int rc = 0;
  {
    Font font;
    if (!CreateFontObj(font, desc, nullptr, nullptr, a.fontFile)) {
      std::fprintf(stderr, "draw-text: no usable font for %s\n", face.c_str());
      DDRelease();
      return 1;
    }
    std::string sjis = Utf8ToSjis(text);
    TextSize s = MeasureString(font, sjis);
    const int margin = 4;
    // A 4-pixel margin on each side: a text measured 40x16 gives a 48x24 canvas; the minimum of 1
    // keeps an empty text drawable.
    int w = std::max(1, s.width + 2 * margin), h = std::max(1, s.height + 2 * margin);
    DDSURFACEDATA canvas;
    if (!DDCreateSurface(&canvas, w, h, 0)) {
      std::fprintf(stderr, "draw-text: the text is too large to draw\n");
      DDRelease();
      return 1;
    }
    DDClear(&canvas, 1);
    DrawString(font, &canvas, margin, margin, sjis, 1);
    // Nearest-neighbour enlargement: output pixel (x, y) copies canvas pixel (x/scale, y/scale),
    // so with scale 3 each canvas pixel becomes a 3x3 block; the mask drops the alpha byte. Sizes
    // are computed in size_t.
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

// The shared arguments stay alive in the returned action after parsing has filled them.
std::function<int()> SetUpDrawText(CLI::App& cmd) {
  auto a = std::make_shared<sDrawTextArgs>();
  cmd.footer(
      "TEXT is UTF-8; it is converted to Shift-JIS and drawn as the game draws it (white on black).");
  cmd.add_option("TEXT", a->text, "the text to draw")->required();
  cmd.add_option("-o", a->out, "the PNG to write")->type_name("OUT.png")->required();
  cmd.add_option("--font", a->size, "the game's font: 10, 16 or 32 dots (default 16)")
      ->check(CLI::IsMember({10, 16, 32}));
  cmd.add_option("--face", a->face, "a Windows face name (default \"ＭＳ ゴシック\")")->type_name("NAME");
  cmd.add_option("--font-file", a->fontFile, "a font file that replaces the face")->type_name("FILE");
  cmd.add_flag("--direct3d", a->d3d, "keep grey glyph edges");
  cmd.add_option("--scale", a->scale, "enlarge every pixel N times (1 to 16)")
      ->type_name("N")
      ->check(CLI::Range(1, 16));
  return [a] { return RunDrawText(*a); };
}

const bool kReg = RegisterToolCommand("draw-text", "draw a UTF-8 text with the game's fonts into a PNG", SetUpDrawText);

}  // namespace
