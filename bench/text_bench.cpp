// A message window of three full lines (compare with BM_Memcpy640x480 of graphics_bench).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/surface.h"
#include "base/text_codec.h"

namespace {

// Arg 0: DirectDraw, 1: Direct3D; both with the glyph caches on, warmed by one drawing.
void BM_DrawMessageWindow(benchmark::State& state) {
  DDINITPARAMS p;
  p.nBackEnd = state.range(0) ? DD_BACKEND_DIRECT3D : DD_BACKEND_DIRECTDRAW;
  p.nBpp = 32;
  // Skips the run when the drawing layer cannot start for this back end.
  if (!DDInit(p)) {
    state.SkipWithError("no drawing layer");
    return;
  }
  DDPALENTRY* pal = DDGetCommonPalette();
  pal[241] = DDPALENTRY{255, 255, 255, 1};
  pal[240] = DDPALENTRY{200, 200, 255, 1};
  pal[50] = DDPALENTRY{0, 0, 96, 1};
  DDSetTransmit(255, 0, 255);
  {
    DDSURFACEDATA skin;
    // The window skin is a full-screen surface cleared to index 50, the dark blue set above.
    DDCreateSurface(&skin, 640, 480, 0);
    DDClear(&skin, 50);
    Font font;
    FONTDESC d = BuiltinFontDesc(FONT_16);
    d.nCache = 1;
    if (!CreateFontObj(font, d, &skin, nullptr)) {
      state.SkipWithError("no font");
      // Releases the layer here because the return skips the cleanup at the end.
      DDRelease();
      return;
    }
    // Three lines converted from UTF-8 to Shift JIS.
    const std::string text = Utf8ToSjis(
        "勇者よ、よくぞ来た。この先の洞窟には恐ろ\n"
        "しい魔物が住んでいるという。まずは町で装\n"
        "備を整え、仲間を集めてから北の山を越えよ。");
    DDSURFACEDATA* back = DDGetBackBuffer();
    // One drawing before timing fills the glyph cache, so the loop measures cached drawing only.
    DrawMessageWindow(font, back, 10000, 10000, 0, 0, text, 8);
    for (auto _ : state) {
      DrawMessageWindow(font, back, 10000, 10000, 0, 0, text, 8);
      benchmark::ClobberMemory();
    }
    // The inner block ends the font's lifetime before DDRelease shuts the layer down.
    DDReleaseSurface(&skin);
  }
  DDRelease();
}
BENCHMARK(BM_DrawMessageWindow)->Arg(0)->Arg(1);

}  // namespace
