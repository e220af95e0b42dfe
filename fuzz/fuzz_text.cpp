// Any byte string drawn as text, with the caches on or off, at any place of a small
// 8-bit picture: everything stays inside the pictures and tables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/font.h"
#include "graphics/surface.h"

namespace {
struct Setup {
  Font cached, plain;
  DDSURFACEDATA canvas, symbols;
};

Setup* Make(int backEnd) {
  DDINITPARAMS p;
  p.nBackEnd = backEnd;
  p.nBpp = backEnd == DD_BACKEND_DIRECT3D ? 32 : 8;
  if (!DDInit(p)) return nullptr;
  auto* s = new Setup;
  DDCreateSurface(&s->canvas, 50, 30, 0);
  DDCreateSurface(&s->symbols, 40, 16, 1);
  FONTDESC d = BuiltinFontDesc(FONT_16);
  d.nCache = 1;
  CreateFontObj(s->cached, d, nullptr, &s->symbols);
  d = BuiltinFontDesc(FONT_10);
  d.nCache = 0;
  CreateFontObj(s->plain, d, nullptr, &s->symbols);
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One layer for the whole run: fonts are costly to make.
  static Setup* setup = Make(DD_BACKEND_DIRECTDRAW);
  if (!setup || size < 3) return 0;
  const int x = static_cast<int8_t>(data[0]), y = static_cast<int8_t>(data[1]);
  const int flags = data[2];
  std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  Font& f = (flags & 1) ? setup->cached : setup->plain;
  DrawString(f, &setup->canvas, x, y, text, (flags >> 1) & 1);
  MeasureString(f, text);
  DrawDebugText(&setup->canvas, x, y, 3, 3, &setup->symbols, text);
  DrawNumber(&setup->canvas, x, y, 4, 16, &setup->symbols, 0, 0, 1, static_cast<int64_t>(size) * 997 - 5000,
             flags >> 4, flags & 8);
  return 0;
}
