// Shots and swords: volleys in their formations, the movement types of shots, and the
// sword that follows its user frame by frame.
#include "engine/shots.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "base/report.h"
#include "data/database.h"
#include "data/flow_records.h"
#include "engine/aiming.h"
#include "engine/stage_world.h"

namespace {
// Converts degrees to radians for every angle below, so AtAngle(0, v) gives (-v, 0) and
// AtAngle(90, v) gives (0, -v), i.e. 0 points along negative x and 90 along negative y.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// Scales each axis of a diagonal move so its length stays v; for v = 2 each axis gets about 1.414.
const double kDiag = 1.0 / std::sqrt(2.0);

// Clamps in 64 bits before narrowing, so sums such as a field plus a per-clone field times the
// clone index cannot overflow int; ClampI(700, 1, 640) gives 640.
int ClampI(int64_t v, int64_t lo, int64_t hi) { return static_cast<int>(v < lo ? lo : (v > hi ? hi : v)); }

// Velocity of speed v at an angle (0 left, 90 up).
sVec2 AtAngle(double deg, double v) { return {-std::cos(deg * kDeg) * v, -std::sin(deg * kDeg) * v}; }

// The angle (0 left, 90 up) that points from (x, y) towards (tx, ty).
double AngleTowards(double x, double y, double tx, double ty) {
  // Both deltas are negated because angle 0 points to negative x and 90 to negative y: a target
  // straight to the left gives atan2(0, positive) = 0, and one straight above gives 90.
  double a = std::atan2(-(ty - y), -(tx - x)) / kDeg;
  // atan2 yields -180..180 degrees; negative results are folded into 0..360.
  return a < 0 ? a + 360.0 : a;
}

// Velocity along a resolved direction code.
sVec2 AlongDirection(int dir, double v) {
  // Going by the cases, 2 moves to negative x, 3 to positive x, 6 to negative y, 7 to positive y,
  // and 8 to 11 are the four diagonals, each axis scaled by kDiag; any other code moves like 2.
  switch (dir) {
    case 2: return {-v, 0};
    case 3: return {v, 0};
    case 6: return {0, -v};
    case 7: return {0, v};
    case 8: return {-v * kDiag, -v * kDiag};
    case 9: return {-v * kDiag, v * kDiag};
    case 10: return {v * kDiag, -v * kDiag};
    case 11: return {v * kDiag, v * kDiag};
    default: return {-v, 0};
  }
}

// True for the direction codes with a negative x component (2, 8 and 9).
bool GoesLeft(int dir) { return dir == 2 || dir == 8 || dir == 9; }

// Centre of a character's drawing rectangle on the screen (whole dots).
sVec2 DrawCentreOf(const cStageWorld& w, const cChara& c) {
  // The box position minus the drawing offsets and the camera, truncated toward zero, is the
  // drawing rectangle's top-left in whole screen dots.
  double l = std::trunc(c.m_dLeft - c.m_nOffX - w.m_Camera[0].m_dPos);
  double t = std::trunc(c.m_dTop - c.m_nOffY - w.m_Camera[1].m_dPos);
  // The drawing rectangle is a square of 16 * Size() dots, so for Size() 2 the centre lies 16 dots
  // in on each axis.
  int half = 16 * c.Size();
  return {l + half, t + half};
}

// A shot's drawing rectangle is its 16 x 16 cell, the box centred in it.
sVec2 DrawCentreOf(const cStageWorld& w, const cShot& s) {
  // The cell's left is the box's left minus (8 - width / 2) with integer halving: width 8 puts the
  // cell 4 dots left of the box, width 5 puts it 6 dots left.
  double l = std::trunc(s.m_dLeft - (8 - s.m_nWidth / 2) - w.m_Camera[0].m_dPos);
  double t = std::trunc(s.m_dTop - (8 - s.m_nHeight / 2) - w.m_Camera[1].m_dPos);
  return {l + 8, t + 8};
}

double ScrollStep(const cStageWorld& w, int axis) {
  const cCameraAxis& a = w.m_Camera[static_cast<size_t>(axis)];
  // The camera's movement on this axis in one sub-step, or 0 when that axis does not auto-scroll.
  return a.AutoScrolls() ? a.SyncStep() : 0.0;
}

// The aimed velocity of a shot at a character, with the auto-scroll correction.
sVec2 AimShot(const cStageWorld& w, const cShot& s, const cChara& t, double v) {
  // Both centres are on the screen, so the plain aim ignores where the camera is.
  sVec2 m = DrawCentreOf(w, s), p = DrawCentreOf(w, t);
  sVec2 vel = AimVelocity(m.x, m.y, p.x, p.y, v);
  double sx = ScrollStep(w, 0), sy = ScrollStep(w, 1);
  // For a target that does not follow auto-scroll, the camera's step is taken off the aimed
  // velocity; for one that does, a shot that does not scroll with the camera gets LeadVelocity
  // from the offset, the camera steps and the plain aim, but only while the camera moves.
  if (!t.m_Info.m_nAutoScrollSync) {
    vel.x -= sx;
    vel.y -= sy;
  } else if (!s.m_bSyncScroll && (sx != 0 || sy != 0)) {
    vel = LeadVelocity(p.x - m.x, p.y - m.y, sx, sy, v, vel);
  }
  return vel;
}

// Turns the acceleration to the direction of v, keeping its magnitude.
void TurnAcceleration(cShot& s, sVec2 v) {
  // The acceleration keeps its current magnitude and only takes v's direction.
  double mag = std::hypot(s.m_dAccX, s.m_dAccY), len = std::hypot(v.x, v.y);
  // A zero-length direction leaves the acceleration as it was, avoiding a division by zero.
  if (len == 0.0) return;
  s.m_dAccX = v.x / len * mag;
  s.m_dAccY = v.y / len * mag;
}

// A null pointer counts as not alive.
bool Alive(const cChara* c) { return c && !c->m_bDead && !c->m_bRemove; }

// The nearest living, active character of a faction that shots do not pass through:
// on the screen first, then (unless hits are on-screen only) anywhere.
cChara* Nearest(const cStageWorld& w, const cShot& s, int faction) {
  // Only factions 0 to 7 have a group; any other value finds nobody.
  if (faction < 0 || faction > 7) return nullptr;
  const auto& group = w.m_Groups[static_cast<size_t>(faction)];
  const double cx = (s.m_dLeft + s.m_dRight) / 2, cy = (s.m_dTop + s.m_dBottom) / 2;
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass, over characters off the screen too, is skipped when the stage limits hits
    // to the screen.
    if (pass == 1 && w.m_Desc.onScreenHits) break;
    cChara* best = nullptr;
    double bestD = 0;
    for (size_t i = 0; i < group.size(); ++i) {
      cChara* c = group[i];
      // Characters with invincible mode 2 are never chosen, nor inactive, dead or removed ones.
      if (!Alive(c) || !c->m_bActive || c->m_nInvincibleMode == 2) continue;
      if (pass == 0 && !c->m_bOnScreen) continue;
      // Distance is the sum of the x and y differences between box centres; with the strict
      // comparison a tie keeps the earlier character in group order.
      double d = std::fabs((c->m_dLeft + c->m_dRight) / 2 - cx) + std::fabs((c->m_dTop + c->m_dBottom) / 2 - cy);
      if (!best || d < bestD) {
        best = c;
        bestD = d;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

// Steps of a distance in half blocks at the shot's own speed; 0 when either is 0.
int StepsFor(int halfBlocks, double v) {
  // Converts half blocks to 16 dots each and divides by the absolute speed: 3 half blocks at 2
  // dots per sub-step give 24 steps; a negative distance gives a negative count.
  if (halfBlocks == 0 || v == 0.0) return 0;
  double n = halfBlocks * 16.0 / std::fabs(v);
  // Results beyond the int range are capped at two billion steps.
  return n >= 2e9 ? 2000000000 : static_cast<int>(n);
}

// What the formations share for one clone value.
struct sClone {
  // The clone's index, 0 for the first pass of the volley.
  int i = 0;
  double angle = 0;  // the volley's angle for this clone value
  // Whether the clone's velocities come from an angle rather than from the plain direction.
  bool aimed = false;
  double v = 0;      // speed per sub-step
  // Offsets in dots added to the formation's start point.
  int offX = 0, offY = 0;
  // Flight distance in half blocks (see StepsFor) and lifetime, which Create turns into 6 * S
  // sub-steps per unit.
  int flight = 0, life = 0;
  // Acceleration per sub-step squared.
  double acc = 0;
};

class cVolley {
 public:
  explicit cVolley(sVolleyCall& c) : m_Call(c), m_W(c.w), m_U(c.user), m_S(c.shot) {
    const sStageDesc& d = m_W.m_Desc;
    const bool player = m_U.IsPlayer();
    // A summon takes its size from the call; other volleys take the stage's player or computer
    // shot size by the user. Both are clamped to 1..640 by 1..480.
    m_nW = ClampI(c.place ? c.placeW : (player ? d.playerShotW : d.comShotW), 1, 640);
    m_nH = ClampI(c.place ? c.placeH : (player ? d.playerShotH : d.comShotH), 1, 480);
    m_nDir = ResolveDirection(m_S.m_nDirection, m_U.m_nFacing, m_U.Flying(), c.startDir);
    // At most 127 shots per formation.
    m_nK = std::min<int>(m_S.m_nCount, 127);
  }

  void Fire() {
    // A count of zero or less fires nothing at all.
    if (m_nK <= 0) return;
    const int S = m_W.m_Sub.S;
    // Summons use the formation alone: one group, no angles.
    const bool summon = static_cast<bool>(m_Call.place);
    // Extra clones are capped at 20, so a volley makes at most 21 passes.
    const int clones = summon ? 0 : std::clamp<int>(m_S.m_nExtraClones, 0, 20);
    const int jitter = summon ? 0 : ClampI(m_S.m_nAngleJitter, -7200, 7200);
    auto angleFor = [&](int64_t a) {
      // For a user with facing 1 the angle is mirrored to 360 - a; a random amount from
      // GameRandom().Range(-jitter, jitter) is then added.
      if (m_S.m_nMirrorAngle && m_U.m_nFacing == 1) a = 360 - a;
      if (jitter != 0) a += GameRandom().Range(-jitter, jitter);
      return static_cast<double>(a);
    };
    sClone cl;
    // Only the first clone's angle is set here; later clones get theirs at the end of each pass,
    // so clone i uses angle + anglePerClone * i.
    cl.angle = summon ? 0.0 : angleFor(m_S.m_nAngle);
    double speed = m_S.m_nSpeed * 0.1;
    for (int i = 0; i <= clones; ++i) {
      cl.i = i;
      // A clone is aimed when it has a nonzero angle or aims at the target; summons are never
      // aimed.
      cl.aimed = !summon && (cl.angle != 0 || m_S.m_nAimAtTarget);
      // The speed field is in tenths of a dot per step, spread over S sub-steps: 25 at S = 2 gives
      // 1.25 dots per sub-step.
      cl.v = speed / S;
      // Offsets grow by their per-clone amount and are clamped to 21 screen widths either way.
      cl.offX = ClampI(int64_t{m_S.m_nOffsetX} + int64_t{m_S.m_nOffsetXPerClone} * i, -640 * 21, 640 * 21);
      cl.offY = ClampI(int64_t{m_S.m_nOffsetY} + int64_t{m_S.m_nOffsetYPerClone} * i, -640 * 21, 640 * 21);
      cl.flight = ClampI(int64_t{m_S.m_nFlightDistance} + int64_t{m_S.m_nFlightDistancePerClone} * i, -10000, 10000);
      cl.life = ClampI(int64_t{m_S.m_nLifetime} + int64_t{m_S.m_nLifetimePerClone} * i, -100000, 100000);
      // Tenths per step squared become per sub-step squared by dividing by S twice: 10 at S = 2
      // gives 0.25.
      cl.acc = (m_S.m_nAcceleration + static_cast<double>(m_S.m_nAccelerationPerClone) * i) * 0.1 / (double(S) * S);
      switch (m_S.m_nFormation) {
        case 0: Straight(cl, false); break;
        case 1: Straight(cl, true); break;
        case 2: Spread(cl); break;
        case 3: Lightning(cl); break;
        case 4: Explosion(cl); break;
        case 5: Surround(cl); break;
        default: break;  // an unknown formation places nothing
      }
      cl.angle = angleFor(int64_t{m_S.m_nAngle} + int64_t{m_S.m_nAnglePerClone} * (i + 1));
      // Speed advances by its per-clone amount for the next pass; Create recomputes the same value
      // for the shot from the fields and the clone index.
      speed += m_S.m_nSpeedPerClone * 0.1;
    }
  }

 private:
  double CamX() const { return m_W.m_Camera[0].m_dPos; }
  double CamY() const { return m_W.m_Camera[1].m_dPos; }
  int FormationValue(int k) const { return m_S.m_aFormationValues[k]; }

  // The aim slot is masked to 0..3; with no target array there is no aim target.
  cChara* AimTarget() const { return m_Call.targets ? m_Call.targets[m_S.m_nAimSlot & 3] : nullptr; }
  // The reference of lightning and surround: 0 the aim slot's character, 1 the player, 2 the user.
  cChara* Reference() const {
    switch (m_S.m_nReference) {
      case 1: return m_W.Player();
      case 2: return &m_U;
      default: return AimTarget();
    }
  }

  // The user's box on the screen, truncated to whole dots.
  struct sU {
    double left, top, right, bottom, x, y;
    int w, h;
  };
  sU UserBox() const {
    sU u;
    u.left = std::trunc(m_U.m_dLeft - CamX());
    u.top = std::trunc(m_U.m_dTop - CamY());
    u.w = m_U.m_nWidth;
    u.h = m_U.m_nHeight;
    // Right and bottom are the last dots inside the box, hence the - 1.
    u.right = u.left + u.w - 1;
    u.bottom = u.top + u.h - 1;
    // The centre uses integer halving: width 15 puts it 7 dots right of the left.
    u.x = u.left + u.w / 2;
    u.y = u.top + u.h / 2;
    return u;
  }

  // The launch point just outside the user's box, by the resolved direction.
  sVec2 LaunchPoint() const {
    const sU u = UserBox();
    const int w = m_nW, h = m_nH;
    double x = 0, y = 0;
    switch (m_nDir) {
      // For code 2 the shot's last column lies on the user's left dot; vertically it is centred on
      // the user's centre.
      case 2: x = u.left - w + 1; y = u.y - h / 2; break;
      case 3: x = u.right + 1; y = u.y - h / 2; break;
      // For code 6 the shot's bottom row ends just above the user's top.
      case 6: x = u.x - w / 2; y = u.top - h; break;
      case 7: x = u.x - w / 2; y = u.bottom + 1; break;
      default: {
        // For the diagonals the shot's centre is pushed from the user's centre by kDiag times the
        // half sizes on each axis, then moved back by half the shot to give its top-left.
        if (GoesLeft(m_nDir)) x = u.x + (1 - u.w / 2 - w / 2) * kDiag - w / 2;
        else x = u.x + (u.right + w / 2 - u.x + 1) * kDiag - w / 2;
        if (m_nDir == 8 || m_nDir == 10) y = u.y - (h / 2 + u.h / 2) * kDiag - h / 2;
        else y = u.y + (u.bottom + h / 2 - u.y + 1) * kDiag - h / 2;
      }
    }
    // The launch point is always whole dots.
    return {std::trunc(x), std::trunc(y)};
  }

  // The angle of the volley's aim: the direction's base angle, or with S5 towards the
  // aimed character from (fx, fy) (screen), plus the volley's angle.
  double AimAngle(const sClone& cl, double fx, double fy) const {
    // Without target aiming, or without a target in the aim slot, the base is the direction's own
    // angle.
    double base = DirectionBaseAngle(m_nDir);
    if (m_S.m_nAimAtTarget)
      if (cChara* t = AimTarget()) {
        sVec2 p = DrawCentreOf(m_W, *t);
        base = AngleTowards(fx, fy, p.x, p.y);
      }
    // The sum is not folded into 0..360; AtAngle works for any angle through cos and sin.
    return base + cl.angle;
  }

  void Straight(const sClone& cl, bool columnB) {
    const int k = m_nK, w = m_nW, h = m_nH;
    // s is the gap between shots in dots (16 per formation unit) and s2 half of it, used to centre
    // the row.
    const double s = FormationValue(0) * 16.0, s2 = FormationValue(0) * 8.0;
    const sU u = UserBox();
    sVec2 start = LaunchPoint(), step{0, 0};
    sVec2 vel = AlongDirection(m_nDir, cl.v);
    // Column B stacks the shots upward from the user's bottom row, on the user's left or right
    // side.
    if (columnB) {
      start.y = u.bottom - h + 1;
      // Vertical directions choose the side by facing: any facing other than 1 puts the column on
      // the left.
      bool left = GoesLeft(m_nDir) || ((m_nDir == 6 || m_nDir == 7) && m_U.m_nFacing != 1);
      start.x = left ? u.left - w + 1 : u.right + 1;
      // Each shot sits one gap plus its height above the one before it.
      step = {0, -(s + h)};
      start.x += cl.offX;
      start.y += cl.offY;
      if (cl.aimed) vel = AtAngle(AimAngle(cl, start.x + w / 2, start.y + h / 2), cl.v);
    } else if (cl.aimed && m_S.m_nPlaceByAngle) {
      double theta = AimAngle(cl, u.x + cl.offX, u.y + cl.offY);
      sVec2 dirv = AtAngle(theta, 1.0);
      start = {std::trunc(u.x + dirv.x * (u.w / 2 + w / 2) - w / 2), std::trunc(u.y + dirv.y * (u.h / 2 + h / 2) - h / 2)};
      // When aiming at a target, the angle is taken again from the shot's actual start, so it
      // points from where the shot really is.
      if (m_S.m_nAimAtTarget) theta = AimAngle(cl, start.x + w / 2, start.y + h / 2);
      const double st = std::sin(theta * kDeg), ct = std::cos(theta * kDeg);
      // The quadrant test picks one of the two perpendicular directions; in both branches the
      // start is moved back by half the row, (k - 1) half-steps, so the row is centred on the
      // launch point.
      if ((st >= 0) == (ct >= 0)) {
        step = {std::trunc(st * (s + w)), std::trunc(-ct * (s + h))};
        start.x += std::trunc(-st * (s2 + w / 2) * (k - 1));
        start.y += std::trunc(ct * (s2 + h / 2) * (k - 1));
      } else {
        step = {std::trunc(-st * (s + w)), std::trunc(ct * (s + h))};
        start.x += std::trunc(st * (s2 + w / 2) * (k - 1));
        start.y += std::trunc(-ct * (s2 + h / 2) * (k - 1));
      }
      start.x += cl.offX;
      start.y += cl.offY;
      vel = AtAngle(theta, cl.v);
    } else {
      // Horizontal directions stack the row vertically and vertical ones horizontally: k = 3 with
      // a 16-dot gap and h = 8 gives a step of 24 and a start moved up 2 * (8 + 4) = 24, so the
      // shots sit at -24, 0 and +24.
      switch (m_nDir) {
        case 2: case 3: step = {0, s + h}; start.y -= (k - 1) * (s2 + h / 2); break;
        case 6: case 7: step = {s + w, 0}; start.x -= (k - 1) * (s2 + w / 2); break;
        // Diagonal rows run perpendicular to travel: (+, -) for codes 8 and 11, (+, +) for the
        // others.
        case 8: case 11:
          step = {s + w, -(s + h)};
          start.x -= std::trunc(kDiag * (k - 1) * (s2 + w / 2));
          start.y += std::trunc(kDiag * (k - 1) * (s2 + h / 2));
          break;
        default:
          step = {s + w, s + h};
          start.x -= std::trunc(kDiag * (k - 1) * (s2 + w / 2));
          start.y -= std::trunc(kDiag * (k - 1) * (s2 + h / 2));
          break;
      }
      start.x += cl.offX;
      start.y += cl.offY;
      if (cl.aimed) vel = AtAngle(AimAngle(cl, start.x + w / 2, start.y + h / 2), cl.v);
    }
    // Shot j starts j steps from the start, all with the same velocity.
    for (int j = 0; j < k; ++j) Create(cl, start.x + step.x * j, start.y + step.y * j, vel);
  }

  void Spread(const sClone& cl) {
    const int k = m_nK;
    sVec2 p = LaunchPoint();
    p.x += cl.offX;
    p.y += cl.offY;
    const double b = FormationValue(0);
    const double base = AimAngle(cl, p.x + m_nW / 2, p.y + m_nH / 2);
    // The fan is centred on the aim: k = 3 and b = 15 give base - 15, base and base + 15; k = 4
    // gives -22.5, -7.5, 7.5 and 22.5 around it.
    const double h = base - b * ((k % 2) ? k / 2 : k / 2 - 0.5);
    for (int j = 0; j < k; ++j) Create(cl, p.x, p.y, AtAngle(h + j * b, cl.v));
  }

  void Explosion(const sClone& cl) {
    const int k = m_nK;
    sVec2 p = LaunchPoint();
    p.x += cl.offX;
    p.y += cl.offY;
    const double base = AimAngle(cl, p.x + m_nW / 2, p.y + m_nH / 2);
    // Shots are spaced evenly over the full circle starting at the aim: k = 4 gives base, +90,
    // +180 and +270.
    for (int j = 0; j < k; ++j) Create(cl, p.x, p.y, AtAngle(base + j * 360.0 / k, cl.v));
  }

  void Surround(const sClone& cl) {
    cChara* r = Reference();
    // Without a living reference the surround places nothing.
    if (!Alive(r)) return;
    const int k = m_nK;
    const double radius = FormationValue(0) * 16.0;
    // The centre is the reference's box centre on the screen, moved by the clone's offsets.
    const double cx = (r->m_dLeft + r->m_dRight) / 2 - CamX() + cl.offX;
    const double cy = (r->m_dTop + r->m_dBottom) / 2 - CamY() + cl.offY;
    // The ring turns by the direction and the volley angle only, never towards the aim target.
    const double base = DirectionBaseAngle(m_nDir) + cl.angle;
    for (int j = 0; j < k; ++j) {
      sVec2 out = AtAngle(base + j * 360.0 / k, radius);
      // The velocity is the outward direction with negated speed, so every shot of the ring moves
      // towards the centre.
      sVec2 in = AtAngle(base + j * 360.0 / k, -cl.v);
      Create(cl, std::trunc(cx + out.x - m_nW / 2), std::trunc(cy + out.y - m_nH / 2), in);
    }
  }

  void Lightning(const sClone& cl) {
    cChara* r = Reference();
    if (!Alive(r)) return;
    const int w = m_nW, h = m_nH;
    const double v = cl.v, d = kDiag;
    // o is the gap between shots along a line, dropped to 0 when the stage asks for no spacing.
    const double o = m_W.m_bLightningNoSpacing ? 0.0 : FormationValue(0) * 16.0;
    // n parallel lines, 1 to 50, c dots apart.
    const int n = std::clamp<int>(FormationValue(1), 1, 50);
    const double c = FormationValue(2) * 16.0;
    // f is half the band's width, so the lines are centred on the reference: n = 3 and c = 32 give
    // -32, 0 and +32; n = 2 gives -16 and +16.
    const double f = ((n - 1) / 2) * c + (n % 2 == 0 ? c / 2 : 0);
    sVec2 rc = DrawCentreOf(m_W, *r);
    const double Rx = rc.x, Ry = rc.y;
    sVec2 start, row, col, vel;
    switch (m_nDir) {
      // Straight directions start at the screen edge facing the travel; each line runs along the
      // travel, and the lines are spread across it.
      case 2: start = {640.0 - w, Ry - h / 2}; row = {-(w + o), 0}; vel = {-v, 0}; col = {0, c}; start.y -= f; break;
      case 3: start = {0, Ry - h / 2}; row = {w + o, 0}; vel = {v, 0}; col = {0, c}; start.y -= f; break;
      case 6: start = {Rx - w / 2, 480.0 - h}; row = {0, -(h + o)}; vel = {0, -v}; col = {c, 0}; start.x -= f; break;
      case 7: start = {Rx - w / 2, 0}; row = {0, h + o}; vel = {0, v}; col = {c, 0}; start.x -= f; break;
      // Diagonals start where the diagonal through the reference meets the screen edge, taking
      // whichever edge is nearer: F and G are the reference's distances to those two edges.
      case 8: {
        double F = 640 - Rx, G = 480 - Ry;
        start = F < G ? sVec2{640.0 - w, Ry + F - h} : sVec2{Rx + G - w, 480.0 - h};
        row = {-(w + o) * d, -(h + o) * d}; vel = {-v * d, -v * d}; col = {c * d, -c * d};
        start.x -= f * d; start.y += f * d;
        break;
      }
      case 9: {
        double F = 640 - Rx, G = Ry;
        start = F < G ? sVec2{640.0 - w, Ry - F} : sVec2{Rx + G - w, 0};
        row = {-(w + o) * d, (h + o) * d}; vel = {-v * d, v * d}; col = {c * d, c * d};
        start.x -= f * d; start.y -= f * d;
        break;
      }
      case 10: {
        double D = Rx, G = 480 - Ry;
        start = D < G ? sVec2{0, Ry + D - h} : sVec2{Rx - G, 480.0 - h};
        row = {(w + o) * d, -(h + o) * d}; vel = {v * d, -v * d}; col = {c * d, c * d};
        start.x -= f * d; start.y -= f * d;
        break;
      }
      default: {
        double D = Rx, G = Ry;
        start = D < G ? sVec2{0, Ry - D} : sVec2{Rx - G, 0};
        row = {(w + o) * d, (h + o) * d}; vel = {v * d, v * d}; col = {c * d, -c * d};
        start.x -= f * d; start.y += f * d;
        break;
      }
    }
    start.x += cl.offX;
    start.y += cl.offY;
    // Aiming changes only the velocity, to the direction's base angle plus the volley angle; the
    // positions stay.
    if (cl.aimed) vel = AtAngle(DirectionBaseAngle(m_nDir) + cl.angle, v);
    // m_nK shots on each of the n lines: k = 5 and n = 3 make 15.
    for (int i = 0; i < m_nK; ++i)
      for (int j = 0; j < n; ++j)
        Create(cl, std::trunc(start.x + i * row.x + j * col.x), std::trunc(start.y + i * row.y + j * col.y), vel);
  }

  // One shot at (x, y) on the screen (its box's top-left) with its own velocity.
  void Create(const sClone& cl, double x, double y, sVec2 vel) {
    // A summon passes the stage position to the call's callback and creates no shot.
    if (m_Call.place) {
      m_Call.place(x + CamX(), y + CamY());
      return;
    }
    // At the cap the shot is dropped; the report is written once, guarded by the world's flag.
    if (m_W.m_Shots.size() >= kMaxLiveShots) {
      if (!m_W.m_bShotCapReported) {
        WriteReport("More than %zu shots at once: further shots are not fired", kMaxLiveShots);
        m_W.m_bShotCapReported = true;
      }
      return;
    }
    const int S = m_W.m_Sub.S;
    cShot& s = *m_W.AddShot();
    s.m_nOwnerId = m_U.m_nId;
    // Side 0 for the player's shots, 1 for all others.
    s.m_nSide = m_U.IsPlayer() ? 0 : 1;
    s.m_nFaction = m_S.m_nFaction & 7;
    s.m_nClone = cl.i;
    s.m_nWidth = m_nW;
    s.m_nHeight = m_nH;
    // The shot is stored in stage coordinates, the screen position plus the camera.
    s.m_dLeft = x + CamX();
    s.m_dTop = y + CamY();
    s.Recompute();
    // The own velocity is kept apart from the actual one, which ShotMoveStep rebuilds every
    // sub-step from it and the scroll.
    s.m_dOwnVx = vel.x;
    s.m_dOwnVy = vel.y;
    s.m_dVx = vel.x;
    s.m_dVy = vel.y;
    // Moving to positive x gives facing 1, to negative x facing 0; a vertical shot keeps the
    // user's facing.
    s.m_nFacing = vel.x > 0 ? 1 : (vel.x < 0 ? 0 : m_U.m_nFacing);
    if (cl.acc != 0.0) {
      s.m_bAccel = true;
      // A shot that does not move accelerates along the launch direction, a unit vector, so len is
      // never 0.
      sVec2 dir = (vel.x != 0 || vel.y != 0) ? vel : AlongDirection(m_nDir, 1.0);
      double len = std::hypot(dir.x, dir.y);
      s.m_dAccX = dir.x / len * cl.acc;
      s.m_dAccY = dir.y / len * cl.acc;
    }
    s.m_bNoGravity = !sShotSwitches::Falls(m_S);
    s.m_bPassBlocks = sShotSwitches::PassesBlocks(m_S);
    s.m_bStay = sShotSwitches::Stays(m_S);
    s.m_bSyncScroll = sShotSwitches::SyncScroll(m_S);
    s.m_bCollideShots = sShotSwitches::CollidesShots(m_S);
    s.m_bDeleteArea = !sShotSwitches::NoDeleteArea(m_S);
    s.m_bCountsForOwner = !sShotSwitches::NotForOwner(m_S);
    s.m_bPierceChara = sShotSwitches::PiercesCharas(m_S);
    s.m_bPierceBlockChara = sShotSwitches::PiercesBlockCharas(m_S);
    s.m_nTag = sShotSwitches::Tag(m_S);
    s.m_nHitCmd = sShotSwitches::HitCommand(m_S);
    // Move types above 9 become 0, which ShotMoveStep treats as no movement type.
    s.m_nMoveType = m_S.m_nMoveType <= 9 ? m_S.m_nMoveType : 0;
    for (int k = 0; k < 3; ++k) s.m_MoveValues[static_cast<size_t>(k)] = m_S.m_aMoveTypeValues[k];
    s.m_dSpeed = (m_S.m_nSpeed + static_cast<double>(m_S.m_nSpeedPerClone) * cl.i) * 0.1 / S;
    // The target slot is masked to 0..3; an empty slot leaves the target id unset here.
    if (m_Call.targets)
      if (cChara* t = m_Call.targets[m_S.m_nTargetSlot & 3]) s.m_nTargetId = t->m_nId;
    if (s.m_nMoveType == 8) {
      // The wave's start phase: 180 degrees more when the user faces left.
      int phase = s.m_MoveValues[2] + (m_U.m_nFacing == 0 ? 180 : 0);
      int speed = s.m_MoveValues[1];
      // The start phase is converted into sub-steps: phase 90 at speed 10 with S = 2 gives 18,
      // which Wave turns back into 10 * 18 / 2 = 90 degrees.
      s.m_nWavePhase = speed != 0 ? static_cast<int>(int64_t{S} * phase / speed) : 0;
    }
    // Lifetime in sub-steps; one at or below 0 ends the shot at once.
    s.m_nLifetime = static_cast<int>(std::clamp<int64_t>(int64_t{cl.life} * 6 * S, 0, 2000000000));
    if (s.m_nLifetime == 0) s.m_bEnded = true;
    // Flight distance in the sub-steps it takes at the shot's speed; none at speed 0.
    if (cl.flight > 0) {
      // A flight shorter than one sub-step's travel ends at the first step; only a shot
      // that does not move never ends by distance.
      int steps = StepsFor(cl.flight, s.m_dSpeed);
      s.m_nFlightLeft = s.m_dSpeed != 0.0 ? steps : -1;
    }
    // Power is clamped to plus or minus 999999, the vanish value to 1..9, the layer masked to
    // 0..7.
    s.m_nPower = std::clamp<int64_t>(m_S.m_nPower, -999999, 999999);
    s.m_nImpact = static_cast<int8_t>(m_S.m_nImpact);  // capped at 20 after the resistance
    s.m_nVanish = std::clamp<int>(m_S.m_nVanishValue, 1, 9);
    s.m_nHitEffect = m_S.m_nEffect;
    s.m_nGraphic = m_S.m_nGraphic;
    s.m_nZ = m_S.m_nZ & 7;
  }

  sVolleyCall& m_Call;
  cStageWorld& m_W;
  cChara& m_U;
  const cEdShot& m_S;
  // Overwritten by the constructor.
  int m_nW = 8, m_nH = 8, m_nDir = 2, m_nK = 0;
};

// ---------------------------------------------------------------- movement types

void AimOnce(cStageWorld& w, cShot& s) {
  // The delay in half blocks becomes a step count, so the shot turns once when its move step
  // reaches it; a delay of 0 turns it on its first sub-step.
  const int d = StepsFor(s.m_MoveValues[0], s.m_dSpeed);
  if (s.m_nMoveStep == d) {
    cChara* t = nullptr;
    if (s.m_nMoveType == 1) t = w.Player();
    else if (s.m_nMoveType == 2) t = Nearest(w, s, s.m_MoveValues[1]);
    else t = w.FindChara(s.m_nTargetId);
    // Without a living target the shot keeps its course.
    if (Alive(t)) {
      sVec2 v = AimShot(w, s, *t, s.m_dSpeed);
      s.m_dOwnVx = v.x;
      s.m_dOwnVy = v.y;
      if (s.m_bAccel) TurnAcceleration(s, v);
    }
  }
}

void Home(cStageWorld& w, cShot& s) {
  const int start = StepsFor(s.m_MoveValues[0], s.m_dSpeed);
  const int end = StepsFor(s.m_MoveValues[1], s.m_dSpeed);
  // After the end step the shot turns into a plain shot for good.
  if (s.m_nMoveStep >= end) {
    s.m_nMoveType = 0;
    return;
  }
  // Before the start step it flies straight.
  if (s.m_nMoveStep < start) return;
  cChara* t = nullptr;
  switch (s.m_nMoveType) {
    case 4: t = w.Player(); break;
    case 6: t = w.FindChara(s.m_nTargetId); break;
    // Types 5 and 7 home on the nearest character of the faction in the third move value.
    default: t = Nearest(w, s, s.m_MoveValues[2]); break;
  }
  if (!Alive(t)) return;
  s.m_nHomeId = t->m_nId;
  sVec2 v = AimShot(w, s, *t, s.m_dSpeed);
  // Without acceleration the velocity points at the target every sub-step; with it the velocity is
  // set only on the start step, and afterwards only the acceleration turns, so the path curves.
  if (!s.m_bAccel || s.m_nMoveStep == start) {
    s.m_dOwnVx = v.x;
    s.m_dOwnVy = v.y;
  } else {
    TurnAcceleration(s, v);
  }
}

void Wave(cStageWorld& w, cShot& s) {
  const int S = w.m_Sub.S;
  const double A = s.m_MoveValues[0] * 16.0;
  const int speed = s.m_MoveValues[1];
  // A wave without width or without speed does not oscillate.
  if (A == 0.0 || speed == 0) return;
  // k is the wave's angular speed in radians per step.
  const double k = speed * kPi / 180.0;
  const int p = s.m_nWavePhase;
  // S * 360 sub-steps are a whole number of cycles for any integer speed, so the wrap does not
  // break the wave.
  if (++s.m_nWavePhase >= S * 360) s.m_nWavePhase = 0;
  // On the first call the wave axis is the travel angle minus 90, perpendicular to the course, and
  // the velocity gets the initial sideways rate A * k * cos of the phase.
  if (!s.m_bWaveAxis) {
    s.m_bWaveAxis = true;
    double a = std::atan2(s.m_dOwnVy, s.m_dOwnVx) / kDeg;
    if (a < 0) a += 360;
    a -= 90;
    s.m_dWaveUx = std::cos(a * kDeg);
    s.m_dWaveUy = std::sin(a * kDeg);
    double g = A * k * std::cos(k * p / S) / S;
    s.m_dOwnVx += s.m_dWaveUx * g;
    s.m_dOwnVy += s.m_dWaveUy * g;
  } else {
    // Later calls add the second derivative of A * sin(k * t), scaled to sub-steps.
    double g = -A * k * k * std::sin(k * p / S) / (double(S) * S);
    auto add = [](double& v, double dv) {
      double n = v + dv;
      // A change that would flip a component's sign sets that component to 0 instead.
      if ((v > 0 && n < 0) || (v < 0 && n > 0)) n = 0;
      v = n;
    };
    add(s.m_dOwnVx, s.m_dWaveUx * g);
    add(s.m_dOwnVy, s.m_dWaveUy * g);
  }
  // Keeps the acceleration along the new course.
  if (s.m_bAccel) TurnAcceleration(s, {s.m_dOwnVx, s.m_dOwnVy});
}

void Fall(cShot& s) {
  // At the delay, gravity takes over the vertical motion from the own vertical velocity; after
  // that ShotMoveStep no longer rebuilds the vertical velocity.
  if (s.m_nMoveStep == StepsFor(s.m_MoveValues[0], s.m_dSpeed) && s.m_bNoGravity) {
    s.m_bNoGravity = false;
    s.m_dVy = s.m_dOwnVy;
  }
}

// ---------------------------------------------------------------- swords

const std::vector<cSwordTypeRecord>& SwordTypes(const cStageWorld& w) {
  // The stage's own sword list if it has one, otherwise the database's.
  return w.m_pSwordTypes ? *w.m_pSwordTypes : Database().m_SwordTypes;
}

// Places the sword by its user and its frame, and counts the sub-step unless it is only
// being placed; false when it has ended.
bool SwordStep(cStageWorld& w, cShot& s, bool count = true) {
  cChara* u = w.FindChara(s.m_nOwnerId);
  const auto& types = SwordTypes(w);
  // A sword lasts while its user is on the stage, dying or not.
  if (!u || u->m_bRemove || s.m_nSwordType < 0 || static_cast<size_t>(s.m_nSwordType) >= types.size())
    return false;
  const cSwordTypeRecord& type = types[static_cast<size_t>(s.m_nSwordType)];
  if (s.m_nSwordFrame < 0 || static_cast<size_t>(s.m_nSwordFrame) >= type.m_Frames.size()) return false;
  const cSwordFrameRecord& fr = type.m_Frames[static_cast<size_t>(s.m_nSwordFrame)];
  const int t = s.m_nSwordScale;
  // The size is read from the frame, times the scale, only on each frame's first sub-step.
  if (s.m_nSwordCount == 0) {
    s.m_nWidth = std::clamp(fr.m_nWidth * t, 1, 4096);
    s.m_nHeight = std::clamp(fr.m_nHeight * t, 1, 4096);
  }
  const bool right = u->m_nFacing == 1;
  // Placement 1 puts the sword behind the user, facing the other way.
  s.m_nSwordFacing = fr.m_nPlacement == 1 ? (right ? 0 : 1) : u->m_nFacing;
  const double ul = u->m_dLeft, ut = u->m_dTop, ur = u->m_dRight, ub = u->m_dBottom;
  const int uw = u->m_nWidth, uh = u->m_nHeight;
  double left = 0, top = 0;
  switch (fr.m_nPlacement) {
    // Placement 1 sits behind the user, 2 above, 3 below, any other in front; 1 and the default
    // are centred vertically, 2 and 3 horizontally.
    case 1: left = right ? ul - s.m_nWidth : ur + 1; top = ut + uh / 2 - s.m_nHeight / 2; break;
    case 2: left = ul + uw / 2 - s.m_nWidth / 2; top = ut - s.m_nHeight; break;
    case 3: left = ul + uw / 2 - s.m_nWidth / 2; top = ub + 1; break;
    default: left = right ? ur + 1 : ul - s.m_nWidth; top = ut + uh / 2 - s.m_nHeight / 2; break;
  }
  double dx = static_cast<double>(fr.m_nOffsetX) * t, dy = static_cast<double>(fr.m_nOffsetY) * t;
  // For a user facing 1 the frame's offsets are mirrored on the axes that the frame asks for.
  if (right && fr.m_nMirrorH) dx = -dx;
  if (right && fr.m_nMirrorV) dy = -dy;
  s.m_dLeft = left + dx;
  s.m_dTop = top + dy;
  s.Recompute();
  s.m_nFacing = s.m_nSwordFacing;
  if (!count) return true;
  // A frame lasts its time times 6 * S sub-steps, plus one, since it advances only once the count
  // exceeds that: time 2 at S = 1 moves on at the thirteenth sub-step, time 0 at the first.
  const int64_t frameSteps = int64_t{fr.m_nTime} * 6 * w.m_Sub.S;
  if (++s.m_nSwordCount > frameSteps) {
    s.m_nSwordCount = 0;
    ++s.m_nSwordFrame;
    // After the last frame the sword ends; it has been placed for this sub-step.
    if (static_cast<size_t>(s.m_nSwordFrame) >= type.m_Frames.size()) s.m_bEnded = true;
  }
  return true;
}
}  // namespace

// Each switch reads one field of the shot record; any nonzero value turns the switch on.
bool sShotSwitches::Falls(const cEdShot& s) { return s.m_nUnused17 != 0; }
bool sShotSwitches::PassesBlocks(const cEdShot& s) { return s.m_nUnused18 != 0; }
bool sShotSwitches::Stays(const cEdShot& s) { return s.m_nUnused21 != 0; }
bool sShotSwitches::SyncScroll(const cEdShot& s) { return s.m_nUnused22 != 0; }
bool sShotSwitches::CollidesShots(const cEdShot& s) { return s.m_nUnused24 != 0; }
bool sShotSwitches::NoDeleteArea(const cEdShot& s) { return s.m_nUnused26 != 0; }
bool sShotSwitches::NotForOwner(const cEdShot& s) { return s.m_nUnused37 != 0; }
// Tag and HitCommand pass the field through unchanged.
int sShotSwitches::Tag(const cEdShot& s) { return s.m_nUnused39; }
int sShotSwitches::HitCommand(const cEdShot& s) { return s.m_nUnused43; }
bool sShotSwitches::PiercesCharas(const cEdShot& s) { return s.m_nUnused44 != 0; }
bool sShotSwitches::PiercesBlockCharas(const cEdShot& s) { return s.m_nUnused45 != 0; }

// Each call builds a cVolley and fires it straight away.
void FireVolley(sVolleyCall& call) { cVolley(call).Fire(); }

void StartSword(cStageWorld& w, cChara& user, const cEdShot& sh) {
  const auto& types = SwordTypes(w);
  // A sword's type comes from the shot's move type field and its scale from the formation
  // distance, clamped to 1..100.
  const int type = sh.m_nMoveType;
  // A negative type turns into a huge size_t and is rejected along with types beyond the list or
  // without frames.
  if (static_cast<size_t>(type) >= types.size() || types[static_cast<size_t>(type)].m_Frames.empty()) return;
  // At the shot cap a sword is dropped without a report.
  if (w.m_Shots.size() >= kMaxLiveShots) return;
  const cSwordFrameRecord& first = types[static_cast<size_t>(type)].m_Frames[0];
  cShot& s = *w.AddShot();
  s.m_bSword = true;
  s.m_nSwordType = type;
  s.m_nSwordScale = std::clamp<int>(sh.m_nFormationDistance, 1, 100);
  s.m_nOwnerId = user.m_nId;
  s.m_nSide = user.IsPlayer() ? 0 : 1;
  s.m_nFaction = user.m_nFaction & 7;
  s.m_nWidth = std::clamp(first.m_nWidth, 1, 4096);
  s.m_nHeight = std::clamp(first.m_nHeight, 1, 4096);
  s.m_dLeft = user.m_dLeft;
  s.m_dTop = user.m_dTop;
  s.Recompute();
  // Swords always pass through blocks and are never removed by the delete area.
  s.m_bPassBlocks = true;
  s.m_bDeleteArea = false;
  s.m_bPierceChara = sShotSwitches::PiercesCharas(sh);
  s.m_bPierceBlockChara = sShotSwitches::PiercesBlockCharas(sh);
  s.m_bCountsForOwner = !sShotSwitches::NotForOwner(sh);
  s.m_bCollideShots = sShotSwitches::CollidesShots(sh);
  s.m_nTag = sShotSwitches::Tag(sh);
  s.m_nHitCmd = sShotSwitches::HitCommand(sh);
  s.m_nPower = std::clamp<int64_t>(sh.m_nPower, -999999, 999999);
  s.m_nImpact = static_cast<int8_t>(sh.m_nImpact);  // capped at 20 after the resistance
  s.m_nVanish = std::clamp<int>(sh.m_nVanishValue, 1, 9);
  s.m_nHitEffect = sh.m_nEffect;
  s.m_nZ = sh.m_nZ & 7;
  s.m_nFacing = user.m_nFacing;
  // Placed at once, so that it is where it belongs before anything meets it.
  if (!SwordStep(w, s, false)) s.m_bEnded = true;
}

bool ShotMoveStep(cStageWorld& w, cShot& s) {
  if (s.m_bEnded) return false;
  // A sword is only placed and counted; a false result from SwordStep also marks it ended.
  if (s.m_bSword) return SwordStep(w, s) || (s.m_bEnded = true, false);
  // Scroll steps are added only for shots that scroll with the camera.
  const double bx = s.m_bSyncScroll ? w.m_Camera[0].SyncStep() : 0.0;
  const double by = s.m_bSyncScroll ? w.m_Camera[1].SyncStep() : 0.0;
  switch (s.m_nMoveType) {
    case 1: case 2: case 3: AimOnce(w, s); break;
    case 4: case 5: case 6: case 7: Home(w, s); break;
    case 8: Wave(w, s); break;
    case 9: Fall(s); break;
    default: break;
  }
  // The step is counted after the move type runs, so on its first sub-step a shot sees step 0.
  ++s.m_nMoveStep;
  if (s.m_bAccel) {
    s.m_dOwnVx += s.m_dAccX;
    s.m_dOwnVy += s.m_dAccY;
  }
  // The actual velocity is the scroll plus the own velocity; the vertical part only while gravity
  // is off.
  s.m_dVx = bx + s.m_dOwnVx;
  if (s.m_bNoGravity) s.m_dVy = by + s.m_dOwnVy;
  if (s.m_dVx > 0) s.m_nFacing = 1;
  else if (s.m_dVx < 0) s.m_nFacing = 0;
  // A negative lifetime never counts down; lifetime 1 ends after one sub-step.
  if (s.m_nLifetime >= 0 && --s.m_nLifetime <= 0) s.m_bEnded = true;
  // A flight of -1 is off; otherwise a staying shot stops and only follows the scroll, and any
  // other shot ends.
  if (s.m_nFlightLeft >= 0 && --s.m_nFlightLeft <= 0) {
    if (s.m_bStay) {
      s.m_dOwnVx = s.m_dOwnVy = 0;
      s.m_dAccX = s.m_dAccY = 0;
      s.m_bAccel = false;
      s.m_nMoveType = 0;
      s.m_nFlightLeft = -1;
      s.m_dVx = bx;
      if (s.m_bNoGravity) s.m_dVy = by;
    } else {
      s.m_bEnded = true;
    }
  }
  // True while the shot is still in play.
  return !s.m_bEnded;
}
