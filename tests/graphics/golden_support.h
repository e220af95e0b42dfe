#pragma once
// Golden pictures: small scenes drawn headless by each back end and compared pixel for
// pixel with PNG pictures kept in the repository. VESSORIN_UPDATE_GOLDEN=1 writes the
// missing or changed pictures instead (look at each one before committing it).
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bmp.h"
#include "graphics/surface.h"

namespace golden {

// The size of the small scenes.
constexpr int W = 160, H = 120;

// The test palette: 0 the transparent colour (magenta), 1 black, 2 white, 3 sky,
// 4 grass, 5 red, 6 yellow, 7 blue; the rest a spread of colours.
std::vector<uint32_t> Palette();

// Starts a drawing layer with `pal` as its common and hardware palette and magenta as
// the transparent colour.
bool InitPaletteLayer(const DDINITPARAMS& params, const std::vector<uint32_t>& pal);

// A drawing layer of `backEnd` at `bpp` bits with the test palette as common and
// hardware palette, magenta as the transparent colour and both fades at their starts.
struct sLayer {
  sLayer(int backEnd, int bpp, int w = W, int h = H);
  ~sLayer();
  sLayer(const sLayer&) = delete;
  sLayer& operator=(const sLayer&) = delete;
  bool ok = false;
};

// An 8-bit translucency table of the test palette (each pair's nearest colour to the
// mix), made the current table.
void MakeHalfTable();

// A 64x32 sheet of two 32x32 cells on the transparent colour: an arrow pointing right
// (cell 0) and a face whose mouth is set to the left (cell 1, shows mirroring).
cBmpImage Sheet();
// A W x H scene: sky over a checked ground.
cBmpImage Backdrop();

// One back end as the golden pictures name it.
struct sBackEnd {
  const char* tag;
  int backEnd, bpp;
};
// 8-bit DirectDraw, 16-bit DirectDraw (for 16 and 32 bits) and Direct3D.
extern const sBackEnd kBackEnds[3];

// The top-left w x h of the frame as presented.
std::vector<uint32_t> Compose(int w = W, int h = H);
// Compares `got` (w x h) with `folder`/`name`.png below the source tree, or writes it.
void CheckGolden(const std::string& name, const std::vector<uint32_t>& got,
                 const std::string& folder = "tests/graphics/golden", int w = W, int h = H);

}  // namespace golden
