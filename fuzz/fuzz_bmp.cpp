// Any byte string given to the bitmap reader is refused or decoded within its bounds, and a
// decoded picture can be put into surfaces of both back ends, mirrored or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "graphics/bmp.h"
#include "graphics/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cBmpImage img;
  if (!DecodeBmp(std::span<const uint8_t>(data, size), img)) return 0;
  const size_t n = static_cast<size_t>(img.width) * img.height;
  if (img.pixels.size() != n) std::abort();
  if (img.Paletted() && img.indices.size() != n) std::abort();
  if (n > 1 << 20) return 0;  // surfaces of huge pictures add nothing but time
  const int mirror = size ? data[size - 1] % 40 : 0;
  for (int backEnd : {DD_BACKEND_DIRECTDRAW, DD_BACKEND_DIRECT3D}) {
    DDINITPARAMS p;
    p.nBackEnd = backEnd;
    p.nBpp = backEnd == DD_BACKEND_DIRECT3D ? 32 : 8;
    p.nWidth = 64;
    p.nHeight = 48;
    if (!DDInit(p)) std::abort();
    DDSURFACEDATA s;
    if (DDCreateSurfaceFromImage(&s, img, "f", 1, 0, 0, nullptr, 1, mirror, mirror / 2) == 0)
      DDBltStretch(DDGetBackBuffer(), -3, -2, 70, 50, &s, 1, 1, img.width, img.height, 1);
    DDReleaseSurface(&s);
    DDRelease();
  }
  return 0;
}
