/*
 * Aiming arithmetic on plain doubles. AimVelocity scales the straight offset to speed v.
 * LeadVelocity solves a quadratic for a velocity that meets a target drifting by the scroll steps,
 * and returns the caller's plain velocity when that fails. ResolveDirection and DirectionBaseAngle
 * turn direction codes into resolved codes and angles.
 */
#include "engine/aiming.h"

#include <cmath>

sVec2 AimVelocity(double mx, double my, double tx, double ty, double v) {
  double dx = tx - mx, dy = ty - my;
  double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0) return {0, 0};
  return {dx / len * v, dy / len * v};
}

sVec2 LeadVelocity(double dx, double dy, double sx, double sy, double v, sVec2 plain) {
  // The quadratic is solved for the component along the larger offset, so the division by a * a
  // uses the bigger value; a tie picks y.
  bool yDominant = std::fabs(dy) >= std::fabs(dx);
  double a = yDominant ? dy : dx, b = yDominant ? dx : dy;
  double sa = yDominant ? sy : sx, sb = yDominant ? sx : sy;
  double D = a * a;
  if (D == 0.0) return plain;
  double W = b * b / D + 1;
  double Y = 2 * (sa * b * b - dx * dy * sb) / D;
  double R = (dx * sy - dy * sx) * (dx * sy - dy * sx);
  double disc = Y * Y - 4 * W * (R / D - v * v);
  // The target outruns the mover: no meeting point, aim plainly.
  if (!(disc >= 0.0)) return plain;
  double u = (Y + std::sqrt(disc)) / (2 * W);
  // The root takes the sign of the dominant offset, so the dominant component heads towards the
  // target.
  if (a < 0) u = -u;
  double dom = u, other = yDominant ? plain.x : plain.y;
  if (u != sa) {
    // T is the time to close the dominant offset at the relative speed u - sa. The other component
    // then covers b plus the target's drift sb over T; when u == sa or T is zero or not finite,
    // the plain component is kept.
    double T = a / (u - sa);
    if (T != 0.0 && std::isfinite(T)) other = (b + sb * T) / T;
  }
  return yDominant ? sVec2{other, dom} : sVec2{dom, other};
}

int ResolveDirection(int code, int facing, bool flying, int startDir) {
  switch (code) {
    case 0: return facing == 1 ? 3 : 2;
    case 1: return facing == 1 ? 2 : 3;
    case 4: return facing == 1 ? 7 : 6;
    case 5: return facing == 1 ? 6 : 7;
    case 12: {
      // The table maps start slots 0 to 9; slot 0 (-1), slot 9 (-2) and any out-of-range slot all
      // resolve by facing, to 3 when facing is 1 and to 2 otherwise.
      static constexpr int kFromSlot[10] = {-1, 2, 3, 6, 7, 8, 9, 10, 11, -2};
      int r = (startDir >= 0 && startDir < 10) ? kFromSlot[startDir] : -1;
      if (r == -1) r = facing == 1 ? 3 : 2;
      if (r == -2) r = facing == 1 ? 3 : 2;  // "前"
      if (!flying) {
        // When not flying, codes 8 and 9 fold to 2 and codes 10 and 11 fold to 3.
        if (r == 8 || r == 9) r = 2;
        if (r == 10 || r == 11) r = 3;
      }
      return r;
    }
    // Codes 2 to 11 other than 4 and 5 pass through unchanged; any other unlisted code resolves by
    // facing, like code 0.
    default: return code >= 2 && code <= 11 ? code : (facing == 1 ? 3 : 2);
  }
}

int DirectionBaseAngle(int resolved) {
  // Codes 8 and 10 share 45 and codes 9 and 11 share 315; any unlisted code gives 0.
  switch (resolved) {
    case 2: return 0;
    case 3: return 180;
    case 6: return 90;
    case 7: return 270;
    case 8:
    case 10: return 45;
    case 9:
    case 11: return 315;
    default: return 0;
  }
}

