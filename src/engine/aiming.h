#pragma once
// The aiming rule shared by movement commands and aiming shots, and the direction
// codes of movement and shots. Plain arithmetic on positions and speeds.

struct sVec2 {
  double x = 0, y = 0;
};

// Aimed velocity of magnitude v from (mx, my) towards (tx, ty); 0 when on the point.
sVec2 AimVelocity(double mx, double my, double tx, double ty, double v);
// Leading: the velocity of speed v that meets a target at offset (dx, dy) moving with
// the scroll steps (sx, sy). Falls back to `plain` where the equation has no solution.
sVec2 LeadVelocity(double dx, double dy, double sx, double sy, double v, sVec2 plain);

// Direction codes: 0 forward .. 12 input direction; the resolved code is 2..11.
int ResolveDirection(int code, int facing, bool flying, int startDir);
// Base angle of a resolved code (left 0, up 90, right 180, down 270, ...).
int DirectionBaseAngle(int resolved);

