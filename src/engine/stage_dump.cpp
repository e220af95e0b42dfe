#include "engine/stage_dump.h"

#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "engine/stage_world.h"

using nlohmann::json;

namespace {
json BoxJson(double l, double t, int w, int h) { return json{{"x", l}, {"y", t}, {"w", w}, {"h", h}}; }

json VarsJson(const std::vector<int32_t>& vars) {
  // Only the variables that are set: a thousand zeros say nothing.
  json out = json::object();
  for (size_t i = 0; i < vars.size(); ++i)
    if (vars[i] != 0) out[std::to_string(i)] = vars[i];
  return out;
}

json CharaJson(const cChara& c) {
  json j;
  j["id"] = c.m_nId;
  j["side"] = c.m_nSide;
  j["x"] = c.m_dLeft;
  j["y"] = c.m_dTop;
  j["vx"] = c.m_dVx;
  j["vy"] = c.m_dVy;
  j["pushVx"] = c.m_dPushVx;
  j["pushVy"] = c.m_dPushVy;
  j["knockVx"] = c.m_dKnockVx;
  j["knockVy"] = c.m_dKnockVy;
  j["box"] = BoxJson(c.m_dLeft, c.m_dTop, c.m_nWidth, c.m_nHeight);
  j["hp"] = c.m_nHp;
  j["maxHp"] = c.m_nMaxHp;
  j["sp"] = c.m_nSp;
  j["faction"] = c.m_nFaction;
  j["facing"] = c.m_nFacing;
  j["air"] = c.m_nAir;
  j["lifetime"] = c.m_nLifetime;
  j["invincible"] = c.m_nInvincible;
  j["ride"] = c.m_bRiding ? c.m_nRideId : 0;
  json f;
  f["active"] = c.m_bActive;
  f["onScreen"] = c.m_bOnScreen;
  f["moving"] = c.m_bMoving;
  f["dead"] = c.m_bDead;
  f["flying"] = c.Flying();
  f["blockMode"] = c.m_nBlockMode;
  f["blockChara"] = c.m_bBlockChara;
  f["airborne"] = c.m_bAirborne;
  f["jumping"] = c.m_bJumping;
  f["riding"] = c.m_bRiding;
  f["bumped"] = c.m_bBumped;
  f["left"] = c.m_bLeft;
  f["right"] = c.m_bRight;
  f["up"] = c.m_bUp;
  f["down"] = c.m_bDown;
  j["flags"] = f;
  json vars = json::array();
  for (int32_t v : c.m_Vars) vars.push_back(v);
  j["vars"] = vars;
  return j;
}
}  // namespace

json DumpStageState(const cStageWorld& w) {
  json j;
  j["frame"] = w.m_nFrame;
  j["camera"] = json{{"x", w.m_Camera[0].m_dPos},
                     {"y", w.m_Camera[1].m_dPos},
                     {"heldX", w.m_Camera[0].m_bHeld},
                     {"heldY", w.m_Camera[1].m_bHeld}};
  if (const cPlayerChara* p = w.Player()) {
    json pj = CharaJson(*p);
    pj["blockEffect"] = p->m_nEffect;
    pj["blockEffectLeft"] = p->m_nEffectLeft;
    j["player"] = pj;
  } else {
    j["player"] = nullptr;
  }
  json charas = json::array();
  for (const auto& c : w.m_Charas)
    if (!c->m_bRemove) charas.push_back(CharaJson(*c));
  j["charas"] = charas;
  json items = json::array();
  for (const auto& it : w.m_Items) {
    if (it->m_bRemove) continue;
    items.push_back(json{{"id", it->m_nId},
                         {"x", it->m_dLeft},
                         {"y", it->m_dTop},
                         {"box", BoxJson(it->m_dLeft, it->m_dTop, it->m_nWidth, it->m_nHeight)},
                         {"active", it->m_bActive},
                         {"taken", it->m_bTaken},
                         {"lifetime", it->m_nLifetime}});
  }
  j["items"] = items;
  json shots = json::array();
  for (const auto& s : w.m_Shots) {
    if (s->m_bRemove) continue;
    shots.push_back(json{{"id", s->m_nId},
                         {"owner", s->m_nOwnerId},
                         {"faction", s->m_nFaction},
                         {"x", s->m_dLeft},
                         {"y", s->m_dTop},
                         {"vx", s->m_dVx},
                         {"vy", s->m_dVy},
                         {"box", BoxJson(s->m_dLeft, s->m_dTop, s->m_nWidth, s->m_nHeight)}});
  }
  j["shots"] = shots;
  j["timer"] = w.m_nTimer;
  j["timerActive"] = w.m_bTimerActive;
  j["playFrames"] = w.m_nPlayFrames;
  j["result"] = w.m_nResult;
  j["score"] = w.m_nScore;
  j["input"] = json{{"dir", w.m_nInputDir}, {"buttons", w.m_nInputButtons}};
  j["commonVars"] = VarsJson(w.m_CommonVars);
  j["stageVars"] = VarsJson(w.m_StageVars);
  j["random"] = GameRandom().State();
  return j;
}

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char ch : bytes) {
    h ^= ch;
    h *= 0x100000001b3ull;
  }
  return h;
}

namespace {
class cWriter {
 public:
  explicit cWriter(std::string& out) : m_Out(out) {}
  void I(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) m_Out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  void D(double d) {
    // One bit pattern for zero, so -0 and 0 hash alike as they print alike.
    if (d == 0) d = 0;
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    I(static_cast<int64_t>(u));
  }
  void Chara(const cChara& c) {
    I(c.m_nId);
    I(c.m_nSide);
    D(c.m_dLeft);
    D(c.m_dTop);
    D(c.m_dVx);
    D(c.m_dVy);
    D(c.m_dPushVx);
    D(c.m_dPushVy);
    D(c.m_dKnockVx);
    D(c.m_dKnockVy);
    I(c.m_nWidth);
    I(c.m_nHeight);
    I(c.m_nHp);
    I(c.m_nMaxHp);
    I(c.m_nSp);
    I(c.m_nFaction);
    I(c.m_nFacing);
    I(c.m_nAir);
    I(c.m_nLifetime);
    I(c.m_nInvincible);
    I(c.m_bRiding ? c.m_nRideId : 0);
    int64_t flags = 0;
    const bool bits[] = {c.m_bActive, c.m_bOnScreen, c.m_bMoving,  c.m_bDead,   c.Flying(),
                         c.m_bBlockChara, c.m_bAirborne, c.m_bJumping, c.m_bRiding, c.m_bBumped,
                         c.m_bLeft,   c.m_bRight,    c.m_bUp,      c.m_bDown};
    for (size_t i = 0; i < sizeof bits; ++i)
      if (bits[i]) flags |= int64_t{1} << i;
    I(flags);
    I(c.m_nBlockMode);
    for (int32_t v : c.m_Vars) I(v);
  }
  void Vars(const std::vector<int32_t>& vars) {
    for (size_t i = 0; i < vars.size(); ++i)
      if (vars[i] != 0) {
        I(static_cast<int64_t>(i));
        I(vars[i]);
      }
    I(-1);
  }

 private:
  std::string& m_Out;
};
}  // namespace

void SerializeStageState(const cStageWorld& w, std::string& out) {
  out.clear();
  cWriter o(out);
  o.I(w.m_nFrame);
  o.D(w.m_Camera[0].m_dPos);
  o.D(w.m_Camera[1].m_dPos);
  o.I(w.m_Camera[0].m_bHeld);
  o.I(w.m_Camera[1].m_bHeld);
  if (const cPlayerChara* p = w.Player()) {
    o.Chara(*p);
    o.I(p->m_nEffect);
    o.I(p->m_nEffectLeft);
  } else {
    o.I(-1);
  }
  for (const auto& c : w.m_Charas)
    if (!c->m_bRemove) o.Chara(*c);
  o.I(-1);
  for (const auto& it : w.m_Items) {
    if (it->m_bRemove) continue;
    o.I(it->m_nId);
    o.D(it->m_dLeft);
    o.D(it->m_dTop);
    o.I(it->m_nWidth);
    o.I(it->m_nHeight);
    o.I(it->m_bActive);
    o.I(it->m_bTaken);
    o.I(it->m_nLifetime);
  }
  o.I(-1);
  for (const auto& s : w.m_Shots) {
    if (s->m_bRemove) continue;
    o.I(s->m_nId);
    o.I(s->m_nOwnerId);
    o.I(s->m_nFaction);
    o.D(s->m_dLeft);
    o.D(s->m_dTop);
    o.D(s->m_dVx);
    o.D(s->m_dVy);
    o.I(s->m_nWidth);
    o.I(s->m_nHeight);
  }
  o.I(-1);
  o.I(w.m_nTimer);
  o.I(w.m_bTimerActive);
  o.I(w.m_nPlayFrames);
  o.I(w.m_nResult);
  o.I(w.m_nScore);
  o.I(w.m_nInputDir);
  o.I(w.m_nInputButtons);
  o.Vars(w.m_CommonVars);
  o.Vars(w.m_StageVars);
  o.I(GameRandom().State());
}

uint64_t HashStageState(const cStageWorld& w) {
  static thread_local std::string bytes;
  SerializeStageState(w, bytes);
  return Fnv1a64(bytes);
}

std::string HashHex(uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}
