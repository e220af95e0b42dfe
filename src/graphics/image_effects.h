#pragma once
// Image effects on top of the surface layer's blits: screen fades, palette operations,
// translucency and tinting, mosaic and blur, and the geometric distortions (wave, bands,
// quadrants, card flip, rotation, disc and lens). The stage's transitions and the
// character and screen effects call them once a frame with a changing parameter.
//
// Every drawing primitive takes a destination point and a source rectangle as DDBlt does
// and clips the same way; with `bTransparent` set, source pixels of the transparent
// colour (alpha 0 under Direct3D) are skipped. A source that shares its pixels with the
// destination is copied first, so a primitive may draw a surface onto itself.
// Direct3D here is a software renderer too, so the two back ends share the pixel
// mapping of each primitive; they differ where the original's did (fades, tint, alpha,
// the refused calls).
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/surface.h"

// --- Fades ---------------------------------------------------------------------------
// One call a frame; 1 when the fade has ended (and its angle is back at its start).
// 8-bit DirectDraw blends the palette range [first, last] of `srcPal` toward the colour
// into `palBuf` and shows it; 16/32-bit DirectDraw fades a snapshot of the back buffer,
// taken on the first call of each fade, into the back buffer; Direct3D lays a black quad
// over the back buffer. A step below 1 counts as 1, so a fade always ends.
int DDFadeOut(DDPALENTRY* palBuf, int first, int last, uint8_t red, uint8_t green, uint8_t blue, int step,
              const DDPALENTRY* srcPal, int bFinishNow);
int DDFadeIn(DDPALENTRY* palBuf, int first, int last, uint8_t red, uint8_t green, uint8_t blue, int step,
             const DDPALENTRY* srcPal, int bFinishNow);
// Puts both fade angles back at their starts (a new layer, tests).
void DDResetFades();
int DDFadeOutAngle();
int DDFadeInAngle();

// --- Palette operations (palette buffers of 256 entries; ranges are clamped to 0..255) ---
void DDPaletteBlend(DDPALENTRY* palBuf, int first, int last, int level, uint8_t red, uint8_t green, uint8_t blue,
                    const DDPALENTRY* srcPal);
void DDPaletteRotate(DDPALENTRY* palBuf, int first, int last, int distance, int direction, const DDPALENTRY* srcPal);
// The 256 colours of the 16 x 16 pixels at column 0, row 8 of `lpSD`, row by row.
bool DDSetPalette_UnPal(DDPALENTRY* palBuf, DDSURFACEDATA* lpSD);

// --- Whole-surface colour ---
// DirectDraw: every pixel of `lpSnapshot` blended toward the colour, into `lpDst`
// (level 256 = the picture, 0 = the colour).
bool DDFade_UnPal(DDSURFACEDATA* lpDst, int level, uint8_t red, uint8_t green, uint8_t blue,
                  DDSURFACEDATA* lpSnapshot);
// Direct3D: the surface multiplied by the colour at opacity 255 - alpha.
bool DDChangeColor(DDSURFACEDATA* lpDst, int x, int y, int width, int height, int alpha, uint8_t red,
                   uint8_t green, uint8_t blue);

// --- Translucency ---
// The 8-bit translucency table: exactly 65,536 bytes, entry [a + b * 256] the palette
// number that shows a half over b. Anything else is refused and the old table kept.
// `projectDir` is the folder project paths are taken from ("" = the current folder).
bool DDLoadTranslucencyTable(const std::string& path, const std::string& projectDir = "");
bool DDSetTranslucencyTable(const std::vector<uint8_t>& bytes);
// The table of the player's colour tone `tone` ("bmp\hbt\hbtNN.dat", two digits), for
// 8-bit DirectDraw only: other modes mix colours themselves and need none (true). A table
// that cannot be read is reported as "NAME の読み込みに失敗！" and the old one is kept.
// Loading the tone already loaded reads nothing.
bool DDLoadToneTable(int tone, const std::string& projectDir = "");
// The tone whose table is loaded; -1 before any.
int DDLoadedTone();
const uint8_t* DDGetTranslucencyTable();
// Level 0 opaque .. 255 invisible (Direct3D); DirectDraw always draws half.
int DDBltAlpha(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
               int bTransparent, const uint8_t* table, int level);
int DDBltHalf(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
              int bTransparent, const uint8_t* table);
// Tint toward palette colour `palNum` by `level` (Direct3D 1..4; DirectDraw n halvings).
int DDTint(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           int bTransparent, const uint8_t* table, int palNum, int level);

// --- Pixel effects ---
int DDMosaic(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
             int blockSize, int bTransparent);
int DDBlur(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           int radiusX, int radiusY, int bTransparent);

// --- Geometric effects ---
// Axis 0: rows moved horizontally; axis 1: columns moved vertically. The amplitude is a
// real: a band moves by amplitude x sine cut to whole dots, so the effects' growing
// amplitudes move the bands between whole values too.
int DDWave(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           int cycles, double amplitude, int phase, int bandSize, int bTransparent, int axis);
int DDInterlace(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
                int bandSize, int offset, int bTransparent, int axis);
int DDSplit4(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
             int spread, int bTransparent);
// The back side is (bx, by) of `lpBack` (the same size as the front).
int DDFlip(DDSURFACEDATA* lpDst, int dx, int dy, int width, int height, DDSURFACEDATA* lpSrc, int sx, int sy,
           DDSURFACEDATA* lpBack, int bx, int by, int frame, int bTransparent, int axis);
// The source rectangle turned by `angle` degrees (clockwise on the screen) about the
// pivot (relative to the rectangle's top-left), the pivot landing on (cx, cy).
int DDRotate(DDSURFACEDATA* lpDst, int cx, int cy, DDSURFACEDATA* lpSrc, int sx, int sy, int width, int height,
             int pivotX, int pivotY, int angle, int bTransparent);
int DDCircleCopy(DDSURFACEDATA* lpDst, int cx, int cy, int halfW, int halfH, int radius, int bandHeight,
                 DDSURFACEDATA* lpSrc, int scx, int scy, int bTransparent);
int DDLens(DDSURFACEDATA* lpDst, int cx, int cy, int radius, int depth, DDSURFACEDATA* lpSrc, int scx, int scy,
           int bTransparent);
