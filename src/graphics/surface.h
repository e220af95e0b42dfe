#pragma once
// The surface layer: every picture of the game is a DDSURFACEDATA, and every drawing goes
// through the DD* calls below. Two back ends exist and one is chosen at start-up:
//
//  - DirectDraw: surfaces hold pixels in the screen's format (8-bit palette numbers, 16-bit
//    5-6-5 or 5-5-5, or 32-bit XRGB); a source colour key makes pixels transparent; no
//    alpha, no tinting.
//  - Direct3D: every surface is an ARGB texture; the transparent colour becomes alpha 0,
//    blits are alpha-blended and can be tinted by a draw colour and colour/alpha
//    operations; mirror surfaces are aliases drawn with negative source widths; blits may
//    be batched per texture.
//
// Both are software renderers here; the finished 640x480 picture is converted to XRGB
// once per frame (DDComposeFrame). All calls act on the current layer (DDInit makes one).
// Drawing happens on the thread that runs frames; there is no lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"  // screen size

struct cBmpImage;

enum : int { DD_BACKEND_DIRECTDRAW = 0, DD_BACKEND_DIRECT3D = 1 };
enum : int { MEMORYTYPE_VIDEO = 0, MEMORYTYPE_SYSTEM = 1 };
enum : int { DTMEMORYTYPE_VIDEO_RT = 0, DTMEMORYTYPE_SYSTEM = 1, DTMEMORYTYPE_VIDEO_NORT = 2 };

// Texture-stage operation numbers used by the tinting calls.
enum : int {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
};
constexpr uint32_t kDefaultDrawColor = 0xFFFFFFFFu;
constexpr int kDefaultColorOp = D3DTOP_MODULATE;
constexpr int kDefaultAlphaOp = D3DTOP_SELECTARG1;


// A rectangle of pixels, right and bottom edges outside it.
struct DDRECT {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
};

// One copy of DDBltMany: `w` x `h` pixels from (sx, sy) to (dx, dy).
struct DDBLTRECT {
  int dx = 0, dy = 0, w = 0, h = 0, sx = 0, sy = 0;
};

// One entry of the common palette.
struct DDPALENTRY {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// Pixel memory of one surface: rows of `pitch` bytes, `bpp` 8, 16 or 32.
struct DDPIXELS {
  int width = 0, height = 0, bpp = 32, pitch = 0;
  std::vector<uint8_t> bits;
  void Allocate(int w, int h, int bitsPerPixel);
  uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(y) * pitch; }
  const uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y) * pitch; }
};

// The DirectDraw surface of a record.
struct DDSURFACE {
  DDPIXELS px;
  bool bColorKey = false;
};

// The Direct3D texture record of a surface. Pixels are 0xAARRGGBB.
struct DDTEXTURE {
  int nIndex = 0;           // creation index
  DDPIXELS px;              // level 0, at the allocated size
  int nD3DMemoryType = DTMEMORYTYPE_VIDEO_RT;
  bool bColorKey = false;   // pixels of the transparent colour are see-through
  bool bRenderTarget = false;
  bool bOpaque = false;     // every texel has full alpha (loaded pictures without a key)
  bool bBinaryAlpha = false;  // every texel is opaque or fully see-through (loaded pictures)
  std::vector<uint8_t> palIndex;  // palette number of every pixel (palette effects), or empty
};

struct DDSURFACEDATA {
  std::unique_ptr<DDTEXTURE> lpDT;   // Direct3D only
  std::unique_ptr<DDSURFACE> lpDDS;  // DirectDraw only
  std::string szName;                // "OffScreen", "OffScreenFromFile", "BackBuffer", ...
  int nWidth = 0, nHeight = 0;
  int nAllocWidth = 0, nAllocHeight = 0;
  std::string szFileName;            // BMP path; "E" for a blank surface
  int nMemoryType = MEMORYTYPE_VIDEO;
  int nMirrorWidth = 0, nMirrorHeight = 0;
  DDSURFACEDATA* lpAlias = nullptr;  // Direct3D: the surface whose texture this one shows
  int bLost = 0;                     // re-created blank; the owner redraws it and clears this
  // Palette numbers of an 8-bit picture loaded with the keep-palette flag in 16/32-bit
  // DirectDraw (palette effects recolour from these).
  std::vector<uint8_t> palIndex;

  bool Valid() const { return lpDT || lpDDS || lpAlias; }
};

// How a system-image entry is made (one per surface-table entry).
struct SURFACEDESC {
  std::string szFileName;  // "E" = blank
  int bColorKey = 0;
  int nMemoryType = MEMORYTYPE_VIDEO;
  int nD3DMemoryType = DTMEMORYTYPE_VIDEO_RT;
  int nAlias = -1;         // surface-table entry, or -1
  int bKeepPalette = 0;
  int bOptional = 0;       // a failure to load is not an error
  int nMirrorWidth = 0, nMirrorHeight = 0;
  int nBlankWidth = 0, nBlankHeight = 0;
};

struct DDINITPARAMS {
  int nBackEnd = DD_BACKEND_DIRECTDRAW;
  int nWidth = kScreenWidth, nHeight = kScreenHeight;
  int nBpp = 32;
  int bVSync = 0;
  int bWindowMode = 1;
  bool bRgb555 = false;  // 16-bit DirectDraw: 5-5-5 instead of 5-6-5
  DDSURFACEDATA* lpTable = nullptr;
  const SURFACEDESC* lpDescs = nullptr;
  int nTableCount = 0;
  // Shown when a texture cannot be created (Direct3D).
  std::string szTextureAdvice;
  // Folder that project paths of pictures are resolved against ("" = current folder).
  std::string szProjectDir;
};

// --- Layer lifetime ---
bool DDInit(const DDINITPARAMS& params);
void DDRelease();
bool DDIsInitialised();
bool DDIsDirect3D();
int DDGetBpp();
bool DDGetVSync();
DDSURFACEDATA* DDGetBackBuffer();
DDSURFACEDATA* DDGetWorkSurface();

// --- Surfaces ---
bool DDCreateSurface(DDSURFACEDATA* lpSD, int width, int height, int bColorKey, int memoryType = MEMORYTYPE_VIDEO,
                     int d3dMemoryType = DTMEMORYTYPE_VIDEO_RT, DDSURFACEDATA* lpAlias = nullptr, int bRestore = 0);
// 0 on success; 4 surface creation failed; 8 the picture cannot be loaded.
int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const std::string& path, int bColorKey, int bpp = 0,
                            int memoryType = MEMORYTYPE_VIDEO, int d3dMemoryType = DTMEMORYTYPE_VIDEO_RT,
                            DDSURFACEDATA* lpAlias = nullptr, int bKeepPalette = 0, int mirrorWidth = 0,
                            int mirrorHeight = 0, int bRestore = 0);
// As DDCreateSurfaceFromFile, from a picture already decoded (`name` is kept as file name).
int DDCreateSurfaceFromImage(DDSURFACEDATA* lpSD, const cBmpImage& image, const std::string& name, int bColorKey,
                             int memoryType = MEMORYTYPE_VIDEO, int d3dMemoryType = DTMEMORYTYPE_VIDEO_RT,
                             DDSURFACEDATA* lpAlias = nullptr, int bKeepPalette = 0, int mirrorWidth = 0,
                             int mirrorHeight = 0);
bool LoadSurfaceList(DDSURFACEDATA* lpTable, const int* entries, int count);
void DDReleaseSurface(DDSURFACEDATA* lpSD);
// DirectDraw: copies a picture into a surface of its size (cells flipped for mirrors).
bool CopyBitmap(DDSURFACEDATA* lpSD, const std::string& path, int bpp, int bKeepPalette, int mirrorWidth,
                int mirrorHeight);
// Direct3D: draws every cell of `lpSrc` mirrored into `lpMirror`.
bool CreateMirror(DDSURFACEDATA* lpMirror, DDSURFACEDATA* lpSrc, int mirrorWidth, int mirrorHeight);

// --- Palette and transparent colour ---
bool DDLoadPaletteFromFile(DDPALENTRY* palette, const std::string& path);
bool SetTrans(const std::string& path);
bool DDSetTransmit(uint8_t red, uint8_t green, uint8_t blue);
// The common palette (256 entries) that PalNumToRGB reads.
DDPALENTRY* DDGetCommonPalette();
// 8-bit DirectDraw: the colours the screen shows for palette numbers (fades change it).
void DDSetHardwarePalette(const DDPALENTRY* palette);
const DDPALENTRY* DDGetHardwarePalette();
uint32_t PalNumToRGB(uint32_t palNum);
// The transparent colour as a pixel of the screen format / as 0x00RRGGBB.
uint32_t DDGetTransmitPixel();
uint32_t DDGetTransmitRGB();

// --- Drawing ---
void DDFillRect(DDSURFACEDATA* lpSD, int x, int y, int width, int height, uint32_t palNum);
void DDClear(DDSURFACEDATA* lpSD, uint32_t palNum);
void DDPutPixel(DDSURFACEDATA* lpSD, int x, int y, uint32_t palNum);
void DDCircle(DDSURFACEDATA* lpSD, int cx, int cy, int radius, uint32_t palNum);
int DDBlt(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
          int bTransparent);
int DDBltStretch(DDSURFACEDATA* lpDst, int dx, int dy, int dw, int dh, DDSURFACEDATA* lpSrc, int sx, int sy, int sw,
                 int sh, int bTransparent);
int DDBltTinted(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
                int bTransparent, uint32_t drawColor, int colorOp);
// Many copies from one source onto one destination, each what DDBlt with `bTransparent`
// does after cutting it to `clip` (when given), with the set-up done once: text copies
// a glyph cell for every character.
void DDBltMany(DDSURFACEDATA* lpDst, DDSURFACEDATA* lpSrc, const DDBLTRECT* rects, int count, int bTransparent,
               const DDRECT* clip = nullptr);
// Paints a coverage mask (`width` x `height` values 0..255, rows `pitch` bytes apart) in
// one colour with its top-left at (x, y), cut to `clip` when given: text glyphs.
// Direct3D: full coverage writes `argb`; partial coverage is blended into a render
// target, and into any other picture (or with `keepCoverage`, into a glyph cache that
// is copied later) becomes the texel's alpha. DirectDraw: coverage of 128 and more
// writes `pixel`, a pixel of the screen format. Returns the rectangle painted, empty
// when nothing was. The draw colour and colour operations do not apply.
DDRECT DDDrawCoverage(DDSURFACEDATA* lpDst, int x, int y, const uint8_t* coverage, int width, int height, int pitch,
                      uint32_t argb, uint32_t pixel, const DDRECT* clip, bool keepCoverage);
void DDSetDrawColor(uint32_t argb);
void DDResetDrawColor();
void DDSetColorOp(int op);
void DDResetColorOp();
void DDSetAlphaOp(int op);
void DDResetAlphaOp();
void DDBeginBatch();
void DDEndBatch();
void DDSetVirtualBack(bool on);
bool DDGetVirtualBack();
// The surface whose pixels a drawing into `lpSD` changes: the virtual back buffer for the
// back buffer while it is on, the owner for an alias.
DDSURFACEDATA* DDDrawTarget(DDSURFACEDATA* lpSD);
// True between DDBeginBatch and DDEndBatch under Direct3D.
bool DDBatching();

// --- Frame ---
// Ends the frame's drawing (flushes a batch, copies the virtual back buffer). True when
// the picture is ready; the frame loop then composes and shows it.
bool DDPresent(int frameRate = 60, int fpsFlags = 0);
// The finished 640x480 picture as 0x00RRGGBB.
void DDComposeFrame(uint32_t* xrgb);
bool DDRestore();
bool DDRestoreSurface();
// DirectDraw only: the pixels of a surface for direct access.
bool DDLock(DDSURFACEDATA* lpSD, DDPIXELS** out);
void DDSetDialogMode(bool on);
void DDMesBox(const std::string& text, const std::string& caption);

// Pixel of a surface as 0xAARRGGBB (tests and tools; alpha 255 under DirectDraw).
uint32_t DDGetPixelARGB(const DDSURFACEDATA* lpSD, int x, int y);

// CPU access to a surface's pixels in either back end (glyph rendering, effects). Under
// Direct3D the pixels are 0xAARRGGBB; under DirectDraw they are in the screen format.
// Aliases give their owner's pixels. Null for an empty record.
DDPIXELS* DDGetPixels(DDSURFACEDATA* lpSD);
// A colour 0x00RRGGBB as a pixel of `lpSD`'s format (8-bit: nearest palette number of
// the common palette; Direct3D: opaque ARGB).
uint32_t DDPixelFromRGB(const DDSURFACEDATA* lpSD, uint32_t rgb);
// A pixel of the screen format as 0x00RRGGBB (8-bit through the shown palette; Direct3D:
// the colour of an ARGB texel).
uint32_t DDRGBFromPixel(uint32_t pixel);
// 16-bit DirectDraw keeps green in 5 bits instead of 6.
bool DDIsRgb555();
