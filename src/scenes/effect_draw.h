#pragma once
// How the stage shows character effects, the screen effect and the screen colour: each
// kind drawn by its image-effect primitive from the values the run shows this frame
// (engine/effect_runs.h). Nothing here advances a run: the engine does that once a
// play frame, so frozen frames show the same picture.
#include <cstdint>
#include <functional>

#include "engine/effect_runs.h"
#include "graphics/surface.h"

// One character picture through its effect. The picture is the `side` x `side` cell at
// (sx, sy) of `src`; (x, y) is where the plain picture goes; `t` is the character's size
// multiplier (its picture is drawn at 32 * t); `back` is the picture for the opposite
// facing at the same cell (the back side of the card flip), or null. False when the kind
// draws the plain picture (kind 0), which the caller then draws.
bool DrawCharaEffect(DDSURFACEDATA* dst, const sEffectShown& shown, DDSURFACEDATA* src, int sx, int sy, int x, int y,
                     int t, DDSURFACEDATA* back, int side = 32);

// Pixels of the work picture the character lens holds now (it grows to the largest
// picture a lens has needed; never to the lens's whole square).
int64_t CharaLensWorkPixels();

// A cell of `side` dots at (sx, sy) of `src` laid at half translucency over `dst` as a
// square of `size` dots at (x, y) (stretched first when the sizes differ).
void DrawCellHalf(DDSURFACEDATA* dst, DDSURFACEDATA* src, int sx, int sy, int side, int x, int y, int size);

// The screen effect over the finished stage picture (before the status window). (px, py)
// is the centre of the player on the screen. `redrawBackgrounds` draws the stage's
// backgrounds of both layers over the frame (the blink kind).
void DrawScreenEffect(DDSURFACEDATA* frame, const sEffectShown& shown, int px, int py,
                      const std::function<void()>& redrawBackgrounds);

// The screen colour over the whole finished frame (8-bit DirectDraw: the shown palette).
// Under Direct3D the frame is multiplied by the colour, or, while a screen effect runs,
// the colour is laid over it translucently.
void DrawScreenColour(DDSURFACEDATA* frame, const sScreenColour& colour, bool screenEffect = false);
