// vessorin-tool render-stage FILE -o MAP.png: a whole stage map as one picture, for
// authors: backgrounds, both block layers with their marks, the placed characters and
// items. Pictures come from the stage's project (the folder above data\, or --project);
// a sheet the project lacks is drawn with the demo game's pixel art.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "data/paths.h"
#include "graphics/bmp.h"
#include "authoring/demo_art.h"
#include "graphics/png.h"
#include "graphics/surface.h"
#include "base/text_codec.h"
#include "data/stage_file.h"
#include "scenes/stage_draw.h"
#include "engine/stage_setup.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

// The whole picture is held in memory once: larger maps are refused.
constexpr int64_t kMaxMapPixels = int64_t{32} << 20;
// Wide maps are drawn in strips of this width.
constexpr int kStripWidth = 2048;

// The project folder of a stage file: the folder above the nearest "data" folder.
fs::path GuessProject(const fs::path& file) {
  // The error_code overloads keep a bad path from throwing.
  std::error_code ec;
  fs::path dir = fs::absolute(file, ec).parent_path();
  // Walks up at most 8 folders and compares names case-insensitively. For example, for
  // C:\p\DATA\stg4\a.stg4_000 the walk sees "stg4", then "data", and returns C:\p. If nothing
  // matches, the stage file's own folder is used.
  for (int depth = 0; depth < 8 && !dir.empty(); ++depth) {
    std::string name = dir.filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "data") return dir.parent_path();
    // At a root the parent is the folder itself, so the walk stops there.
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return file.parent_path();
}

// Holds 32 surfaces, handed out in order and all released when the object is destroyed. Render
// asks for at most 27: block, mark, item, 8 characters twice, and up to 8 backgrounds.
struct cSheets {
  std::vector<DDSURFACEDATA> s = std::vector<DDSURFACEDATA>(32);
  int next = 0;
  ~cSheets() {
    for (DDSURFACEDATA& d : s) DDReleaseSurface(&d);
  }
  // The project's picture, else the demo art (null when neither).
  DDSURFACEDATA* Load(const fs::path& project, const std::string& sjisPath, const sDemoPicture* fallback,
                      bool mirror) {
    // Each call uses up a slot even when it then fails. Once all slots are gone, the result is
    // null.
    if (next >= static_cast<int>(s.size())) return nullptr;
    DDSURFACEDATA* d = &s[static_cast<size_t>(next++)];
    // Mirrored sheets pass 32 where plain ones pass 0 in the argument after the palette arguments.
    const int mw = mirror ? 32 : 0;
    // The project's file wins. The demo picture is used only when the file cannot be resolved or
    // loaded.
    if (ResolveProjectPath(project, sjisPath) &&
        DDCreateSurfaceFromFile(d, sjisPath, 1, 32, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM, nullptr, 0, mw, 0) == 0)
      return d;
    if (!fallback) return nullptr;
    cBmpImage img;
    // The demo pixels are encoded as an 8-bit BMP with the demo palette and decoded again, so they
    // reach the surface by the same image route as a file.
    if (!DecodeBmp(EncodeBmp8(fallback->width, fallback->height, DemoPalette(), fallback->px), img)) return nullptr;
    if (DDCreateSurfaceFromImage(d, img, sjisPath, 1, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM, nullptr, 0, mw, 0) != 0)
      return nullptr;
    return d;
  }
};

// Order matters: load the stage, check its size, start the drawing layer, set the palette, load
// the sheets, draw strips, write the PNG. Once DDInit succeeds, every path reaches DDRelease.
int Render(const fs::path& file, const fs::path& out, const fs::path& project) {
  cStage stage;
  cStageLoadOptions options;
  // Stages with no player placed can still be drawn.
  options.requirePlayer = false;
  const cStageLoad load = LoadStageFile(file, file.string(), stage, options);
  if (!load.ok()) {
    // The detailed reason is preferred; the short message is used when there is no detail.
    std::fprintf(stderr, "render-stage: %s: %s\n", file.string().c_str(),
                 load.detail.empty() ? load.message.c_str() : load.detail.c_str());
    return 1;
  }
  const sStageDesc desc = MakeStageDesc(stage);
  const int W = desc.widthDots, H = desc.heightDots;
  // 32 << 20 is 33,554,432 pixels, so 8192 × 4096 passes and 8192 × 4097 is refused. Height gets
  // its own limit because every strip is the full map height.
  if (W <= 0 || H <= 0 || int64_t{W} * H > kMaxMapPixels || H > 16384) {
    std::fprintf(stderr, "render-stage: the map (%d x %d dots) is too large to draw as one picture\n", W, H);
    return 1;
  }
  DDINITPARAMS p;
  p.nBackEnd = DD_BACKEND_DIRECTDRAW;
  p.nBpp = 32;
  p.szProjectDir = project.string();
  if (!DDInit(p)) {
    std::fprintf(stderr, "render-stage: the drawing layer cannot start\n");
    return 1;
  }
  // The inner block makes the sheets' destructor release its surfaces before DDRelease shuts the
  // layer down.
  int rc = 0;
  {
    // The project's palette and transparent colour, else the demo's.
    if (!(ResolveProjectPath(project, "bmp\\plt\\Palette.bmp") &&
          DDLoadPaletteFromFile(DDGetCommonPalette(), "bmp\\plt\\Palette.bmp") && SetTrans("bmp\\plt\\Palette.bmp"))) {
      // Each demo entry is packed as 0xRRGGBB and split into its three bytes. 255,0,255 becomes
      // the transparent colour.
      const auto pal = DemoPalette();
      DDPALENTRY* cp = DDGetCommonPalette();
      for (int i = 0; i < 256; ++i) cp[i] = DDPALENTRY{uint8_t(pal[i] >> 16), uint8_t(pal[i] >> 8), uint8_t(pal[i]), 1};
      DDSetHardwarePalette(cp);
      DDSetTransmit(255, 0, 255);
    }
    cSheets sheets;
    const sDemoPicture block = DemoBlockSheet(), item = DemoItemSheet();
    const sDemoPicture charas[3] = {DemoHeroSheet(), DemoEnemySheet(), DemoLiftSheet()};
    sStageDrawSources src;
    src.block = sheets.Load(project, "bmp\\Block.bmp", &block, false);
    // Marks have no demo art, so this may be null.
    src.mark = sheets.Load(project, "bmp\\Mark.bmp", nullptr, false);
    src.item = sheets.Load(project, "bmp\\Item.bmp", &item, false);
    // Eight character sheets, each loaded twice (plain and mirrored). Only the first three have
    // demo art to fall back on.
    for (int n = 0; n < 8; ++n) {
      const std::string name = "bmp\\Character" + std::to_string(n + 1) + ".bmp";
      const sDemoPicture* art = n < 3 ? &charas[n] : nullptr;
      src.chara[static_cast<size_t>(n)] = sheets.Load(project, name, art, false);
      src.charaMirror[static_cast<size_t>(n)] = sheets.Load(project, name, art, true);
    }
    // At most 8 backgrounds. A background gets a sheet only when it is shown, is not a plain fill,
    // and names a picture.
    for (size_t n = 0; n < desc.backgrounds.size() && n < 8; ++n) {
      const sBackgroundInfo& b = desc.backgrounds[n];
      if (b.shown && !b.fill && !b.picture.empty()) src.back[n] = sheets.Load(project, b.picture, nullptr, false);
    }
    std::vector<uint32_t> picture(static_cast<size_t>(W) * static_cast<size_t>(H));
    DDSURFACEDATA strip;
    // For example, W = 5000 draws strips at x0 = 0, 2048 and 4096; the last strip copies only 904
    // columns.
    const int sw = std::min(W, kStripWidth);
    if (!DDCreateSurface(&strip, sw, H, 0, MEMORYTYPE_SYSTEM, DTMEMORYTYPE_SYSTEM)) {
      std::fprintf(stderr, "render-stage: no room for the picture\n");
      rc = 1;
    } else {
      for (int x0 = 0; x0 < W; x0 += sw) {
        DrawStageMap(desc, src, &strip, DEMO_SKY, x0, 0);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < sw && x0 + x < W; ++x)
            picture[static_cast<size_t>(y) * W + x0 + x] = DDGetPixelARGB(&strip, x, y) & 0xFFFFFF;
      }
      // The strip is released before the PNG is written, so its memory is freed while the whole
      // picture is still held.
      DDReleaseSurface(&strip);
      if (!WritePngFile(out, W, H, picture.data())) {
        std::fprintf(stderr, "render-stage: cannot write %s\n", out.string().c_str());
        rc = 1;
      } else {
        std::printf("%s: %d x %d dots\n", out.string().c_str(), W, H);
      }
    }
  }
  DDRelease();
  return rc;
}

struct sRenderStageArgs {
  std::string file, out, project;
};

std::function<int()> SetUpRenderStage(CLI::App& cmd) {
  auto a = std::make_shared<sRenderStageArgs>();
  cmd.footer(
      "Draws the whole map of a stage file: backgrounds, both block layers, the characters and items as "
      "placed. Pictures come from the project folder (the folder that holds data\\, or --project DIR); "
      "missing sheets use the demo's art.");
  cmd.add_option("FILE", a->file, "a stage file")->required();
  cmd.add_option("-o", a->out, "the PNG to write")->type_name("MAP.png")->required();
  cmd.add_option("--project", a->project, "the project folder, when it is not the one above data\\")
      ->type_name("DIR");
  // --project wins; otherwise the folder is guessed from the stage's location.
  return [a] { return Render(a->file, a->out, a->project.empty() ? GuessProject(a->file) : fs::path(a->project)); };
}

const bool kReg = RegisterToolCommand("render-stage", "draw a stage's whole map as one PNG picture", SetUpRenderStage);

}  // namespace
