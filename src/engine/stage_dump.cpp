/*
 * Walks a running stage's state once and lets a visitor turn it into either a JSON tree or
 * canonical bytes for hashing. VisitStageState visits the frame, camera, player, live characters,
 * items and shots, then timer, result, score, input, variables, the random generator's state and
 * finally the hooks' own values. cJsonVisitor builds a nlohmann JSON tree by keeping a stack of
 * pointers to the open containers. cBytesVisitor appends every value as eight little-endian bytes:
 * it packs flag groups into one word and ends lists and sparse maps with -1. DumpStageState,
 * SerializeStageState and HashStageState (FNV-1a 64 of the bytes) each run the same walk, so
 * anything added to the walk reaches both forms.
 */
#include "engine/stage_dump.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/random.h"
#include "engine/stage_world.h"

using nlohmann::json;

// ---------------------------------------------------------------- the walk

namespace {
using eTo = cStateVisitor::eTo;

// The box's corner repeats the object's position in the JSON only.
void VisitBox(cStateVisitor& v, double left, double top, int w, int h) {
  v.BeginObject("box");
  v.Real("x", left, eTo::kJsonOnly);
  v.Real("y", top, eTo::kJsonOnly);
  v.Int("w", w);
  v.Int("h", h);
  v.EndObject();
}

// The fields of a character, inside its object.
void VisitChara(cStateVisitor& v, const cChara& c) {
  // The byte form carries no names, so the order of these calls is the format itself: moving,
  // adding or dropping a field changes every state hash.
  v.Int("id", c.m_nId);
  v.Int("side", c.m_nSide);
  v.Real("x", c.m_dLeft);
  v.Real("y", c.m_dTop);
  v.Real("vx", c.m_dVx);
  v.Real("vy", c.m_dVy);
  v.Real("pushVx", c.m_dPushVx);
  v.Real("pushVy", c.m_dPushVy);
  v.Real("knockVx", c.m_dKnockVx);
  v.Real("knockVy", c.m_dKnockVy);
  VisitBox(v, c.m_dLeft, c.m_dTop, c.m_nWidth, c.m_nHeight);
  v.Int("hp", c.m_nHp);
  v.Int("maxHp", c.m_Info.m_nMaxLife);
  v.Int("sp", c.m_nSp);
  v.Int("faction", c.m_nFaction);
  v.Int("facing", c.m_nFacing);
  v.Int("air", c.m_nAir);
  v.Int("lifetime", c.m_nLifetime);
  v.Int("invincible", c.m_nInvincible);
  v.Int("invincibleMode", c.m_nInvincibleMode);
  v.Int("parent", c.m_nParentId);
  v.Int("lastChild", c.m_nLastChildId);
  v.Int("power", c.m_Info.m_nBodyPower);
  v.Int("defence", c.m_Info.m_nDefence);
  v.BeginArray("attackers");
  // Each attacker adds two elements, its id and then its remaining count, to one flat array.
  for (const sAttacker& a : c.m_Attackers) {
    v.Int(nullptr, a.id);
    v.Int(nullptr, a.remaining);
  }
  v.EndArray();
  // The ride id is reported only while riding, so a value left over in m_nRideId after getting off
  // does not change the state.
  v.Int("ride", c.m_bRiding ? c.m_nRideId : 0);
  // Only a running effect is listed, so states without effects keep their hashes.
  if (c.m_Effect.Running()) VisitEffectRun("effect", c.m_Effect, v);
  // In the bytes the fourteen booleans of this group become bits 0 to 13 of one word in call
  // order, and blockMode, the only integer here, is held back and written after that word. For
  // example, active and dead alone give the word 1 | 8 = 9.
  v.BeginFlags("flags");
  v.Bool("active", c.m_bActive);
  v.Bool("onScreen", c.m_bOnScreen);
  v.Bool("moving", c.m_bMoving);
  v.Bool("dead", c.m_bDead);
  v.Bool("flying", c.Flying());
  v.Int("blockMode", c.BlockMode());
  v.Bool("blockChara", c.m_bBlockChara);
  v.Bool("airborne", c.m_bAirborne);
  v.Bool("jumping", c.m_bJumping);
  v.Bool("riding", c.m_bRiding);
  v.Bool("bumped", c.m_bBumped);
  v.Bool("left", c.m_bLeft);
  v.Bool("right", c.m_bRight);
  v.Bool("up", c.m_bUp);
  v.Bool("down", c.m_bDown);
  v.EndFlags();
  v.BeginArray("vars");
  // Unlike the common and stage variables, every character variable is listed, zeros included.
  for (int32_t x : c.m_Vars) v.Int(nullptr, x);
  v.EndArray();
  // What it shows: graphic, animation set and the place in its own animation, and the
  // playbacks of its commands (animation, tag, step, count, lead-in left, frozen).
  v.Int("graphic", c.m_Info.m_nGraphic);
  v.Int("graphicKind", c.m_Info.m_nGraphicKind);
  v.Int("patternOffset", c.m_Info.m_nPatternOffset);
  v.Int("animSet", c.m_Info.m_nAnimeSet);
  v.BeginArray("anim");
  // Four values: the current animation, its step, its counter and the animation value.
  v.Int(nullptr, c.m_Anim.Current());
  v.Int(nullptr, c.m_Anim.Step());
  v.Int(nullptr, c.m_Anim.Counter());
  v.Int(nullptr, c.m_nAnimValue);
  v.EndArray();
  v.BeginArray("playbacks");
  for (const sAnimPlayback& pb : c.m_Playbacks) {
    // Six integers per playback, with frozen as 1 or 0.
    v.Int(nullptr, pb.number);
    v.Int(nullptr, pb.tag);
    v.Int(nullptr, pb.anim.Step());
    v.Int(nullptr, pb.anim.Counter());
    v.Int(nullptr, pb.leadLeft);
    v.Int(nullptr, pb.frozen ? 1 : 0);
  }
  v.EndArray();
}

// Only the variables that are set: a thousand zeros say nothing.
void VisitVars(cStateVisitor& v, const char* name, const std::vector<int32_t>& vars) {
  // In the bytes each set variable is its index and then its value, and -1 ends the map. For
  // example, vars {0, 5, 0, -2} give 1, 5, 3, -2, -1; in the JSON they become the keys "1" and
  // "3".
  v.BeginSparse(name);
  for (size_t i = 0; i < vars.size(); ++i)
    if (vars[i] != 0) v.Entry(static_cast<int64_t>(i), vars[i]);
  v.EndSparse();
}
}  // namespace

void VisitStageState(const cStageWorld& w, cStateVisitor& v) {
  v.Int("frame", w.m_nFrame);
  v.BeginObject("camera");
  v.Real("x", w.m_Camera[0].m_dPos);
  v.Real("y", w.m_Camera[1].m_dPos);
  v.Bool("heldX", w.m_Camera[0].m_bHeld);
  v.Bool("heldY", w.m_Camera[1].m_bHeld);
  v.EndObject();
  // Without a player the slot is null in the JSON and a single -1 in the bytes.
  if (const cPlayerChara* p = w.Player()) {
    v.BeginObject("player");
    VisitChara(v, *p);
    v.Int("blockEffect", p->m_nEffect);
    v.Int("blockEffectLeft", p->m_nEffectLeft);
    v.EndObject();
  } else {
    v.Null("player");
  }
  v.BeginList("charas");
  for (const auto& c : w.m_Charas) {
    // Objects marked for removal are left out, so they affect neither the JSON nor the hash.
    if (c->m_bRemove) continue;
    v.BeginObject(nullptr);
    VisitChara(v, *c);
    v.EndObject();
  }
  v.EndList();
  v.BeginList("items");
  for (const auto& it : w.m_Items) {
    if (it->m_bRemove) continue;
    v.BeginObject(nullptr);
    v.Int("id", it->m_nId);
    v.Real("x", it->m_dLeft);
    v.Real("y", it->m_dTop);
    VisitBox(v, it->m_dLeft, it->m_dTop, it->m_nWidth, it->m_nHeight);
    v.Bool("active", it->m_bActive);
    v.Bool("taken", it->m_bTaken);
    v.Int("lifetime", it->m_nLifetime);
    v.Int("palette", it->m_nPalette);
    v.Int("paletteIndex", it->m_nPaletteIndex);
    v.EndObject();
  }
  v.EndList();
  v.BeginList("shots");
  for (const auto& s : w.m_Shots) {
    if (s->m_bRemove) continue;
    v.BeginObject(nullptr);
    v.Int("id", s->m_nId);
    v.Int("owner", s->m_nOwnerId);
    v.Int("faction", s->m_nFaction);
    v.Real("x", s->m_dLeft);
    v.Real("y", s->m_dTop);
    v.Real("vx", s->m_dVx);
    v.Real("vy", s->m_dVy);
    VisitBox(v, s->m_dLeft, s->m_dTop, s->m_nWidth, s->m_nHeight);
    v.Int("lifetime", s->m_nLifetime);
    v.Int("flight", s->m_nFlightLeft);
    v.Int("moveType", s->m_nMoveType);
    v.Int("moveStep", s->m_nMoveStep);
    v.Int("power", s->m_nPower);
    v.Int("impact", s->m_nImpact);
    v.Int("vanish", s->m_nVanish);
    v.Int("clone", s->m_nClone);
    v.Int("target", s->m_nTargetId);
    v.Bool("sword", s->m_bSword);
    // Sword fields follow only when the preceding sword flag is set.
    if (s->m_bSword) {
      v.Int("swordFrame", s->m_nSwordFrame);
      v.Int("swordCount", s->m_nSwordCount);
    }
    v.BeginArray("hit");
    for (int id : s->m_HitList) v.Int(nullptr, id);
    v.EndArray();
    v.EndObject();
  }
  v.EndList();
  v.Int("timer", w.m_nTimer);
  // Screen effect and colour appear only while active, for the same reason as the character
  // effect.
  if (w.m_ScreenEffect.Running()) VisitEffectRun("screenEffect", w.m_ScreenEffect, v);
  if (w.m_ScreenColour.active) VisitScreenColour("screenColour", w.m_ScreenColour, v);
  v.Bool("timerActive", w.m_bTimerActive);
  v.Int("playFrames", w.m_nPlayFrames);
  v.Int("result", w.m_nResult);
  if (w.m_nResult == 1) {
    // Where a clear leads: only a cleared stage has it, so the hash of a stage still
    // playing does not depend on it.
    v.BeginObject("clear");
    v.Int("next", w.m_Clear.next);
    v.Int("number", w.m_Clear.number);
    v.Bool("setMapPos", w.m_Clear.setMapPos);
    v.Int("mapX", w.m_Clear.mapX);
    v.Int("mapY", w.m_Clear.mapY);
    v.Bool("setStart", w.m_Clear.setStart);
    v.Int("startX", w.m_Clear.startX);
    v.Int("startY", w.m_Clear.startY);
    v.Int("startFacing", w.m_Clear.startFacing);
    v.EndObject();
  }
  v.Int("score", w.m_nScore);
  v.BeginObject("input");
  v.Int("dir", w.m_nInputDir);
  v.Int("buttons", w.m_nInputButtons);
  v.EndObject();
  VisitVars(v, "commonVars", w.m_CommonVars);
  VisitVars(v, "stageVars", w.m_StageVars);
  // The random state is included, so two states that look alike but would draw different numbers
  // hash apart.
  v.Int("random", GameRandom().State());
  // The hooks add their values last, after everything listed here.
  w.Hooks().VisitState(w, v);
}

// ---------------------------------------------------------------- JSON

namespace {
// Every value reaches the JSON; the eTo argument is ignored here. m_Stack starts with the root
// object, each Begin call opens a container in the current slot and pushes it, and each End call
// pops it.
class cJsonVisitor final : public cStateVisitor {
 public:
  json m_Root = json::object();

  void Int(const char* name, int64_t v, eTo) override { Slot(name) = v; }
  void Real(const char* name, double v, eTo) override { Slot(name) = v; }
  void Bool(const char* name, bool v) override { Slot(name) = v; }
  void Null(const char* name) override { Slot(name) = nullptr; }
  void BeginObject(const char* name) override { Open(name, json::object()); }
  void EndObject() override { m_Stack.pop_back(); }
  void BeginArray(const char* name) override { Open(name, json::array()); }
  void EndArray() override { m_Stack.pop_back(); }
  void BeginList(const char* name) override { Open(name, json::array()); }
  void EndList() override { m_Stack.pop_back(); }
  void BeginFlags(const char* name) override { Open(name, json::object()); }
  void EndFlags() override { m_Stack.pop_back(); }
  void BeginSparse(const char* name) override { Open(name, json::object()); }
  // A sparse entry becomes a key made from its index as a decimal string.
  void Entry(int64_t index, int64_t v) override { (*m_Stack.back())[std::to_string(index)] = v; }
  void EndSparse() override { m_Stack.pop_back(); }

 private:
  // The place of the next value: a key of the open object, or a new element of the
  // open array. (Elements are only added to the innermost open container, so the
  // pointers held for the outer ones stay valid.)
  json& Slot(const char* name) {
    json& top = *m_Stack.back();
    if (name) return top[name];
    // An unnamed value is a new array element: a null is appended and then overwritten through the
    // returned reference.
    top.push_back(nullptr);
    return top.back();
  }
  void Open(const char* name, json empty) {
    // The empty container is put in place before its address is pushed, so later values go into
    // it.
    json& s = Slot(name);
    s = std::move(empty);
    m_Stack.push_back(&s);
  }
  std::vector<json*> m_Stack{&m_Root};
};

// ---------------------------------------------------------------- canonical bytes

class cBytesVisitor final : public cStateVisitor {
 public:
  // The visitor only appends to `out`; SerializeStageState clears the string first.
  explicit cBytesVisitor(std::string& out) : m_Out(out) {}

  // Integers inside a flag group are held until EndFlags so that the flag word comes before them.
  void Int(const char*, int64_t v, eTo to) override {
    if (to == kJsonOnly) return;
    if (m_bInFlags)
      m_FlagInts.push_back(v);
    else
      I(v);
  }
  void Real(const char*, double d, eTo to) override {
    if (to == kJsonOnly) return;
    // One bit pattern for zero: -0 and 0 are equal numbers (the JSON prints them apart).
    if (d == 0) d = 0;
    uint64_t u;
    // The double's bit pattern is written as-is, e.g. 1.0 becomes 0x3FF0000000000000.
    std::memcpy(&u, &d, sizeof u);
    I(static_cast<int64_t>(u));
  }
  void Bool(const char*, bool v) override {
    // Outside a flag group a boolean takes a full eight bytes holding 0 or 1.
    if (!m_bInFlags) return I(v ? 1 : 0);
    if (v) m_nFlagWord |= int64_t{1} << m_nFlagBits;
    ++m_nFlagBits;
  }
  void Null(const char*) override { I(-1); }
  // Objects and fixed arrays leave no mark in the bytes; only the order of values gives them
  // shape.
  void BeginObject(const char*) override {}
  void EndObject() override {}
  void BeginArray(const char*) override {}
  void EndArray() override {}
  void BeginList(const char*) override {}
  // A list ends with -1, e.g. two characters' fields followed by -1.
  void EndList() override { I(-1); }
  void BeginFlags(const char*) override {
    // Each group starts with a fresh word, bit count and list of held integers.
    m_bInFlags = true;
    m_nFlagWord = 0;
    m_nFlagBits = 0;
    m_FlagInts.clear();
  }
  void EndFlags() override {
    m_bInFlags = false;
    I(m_nFlagWord);
    for (int64_t v : m_FlagInts) I(v);
  }
  void BeginSparse(const char*) override {}
  void Entry(int64_t index, int64_t v) override {
    I(index);
    I(v);
  }
  void EndSparse() override { I(-1); }

 private:
  // Writes the low byte first: 1 gives 01 followed by seven 00 bytes, and -1 gives eight FF bytes.
  void I(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) m_Out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  std::string& m_Out;
  bool m_bInFlags = false;
  int64_t m_nFlagWord = 0;
  int m_nFlagBits = 0;
  std::vector<int64_t> m_FlagInts;
};
}  // namespace

json DumpStageState(const cStageWorld& w) {
  cJsonVisitor v;
  VisitStageState(w, v);
  // The finished tree is moved out of the visitor.
  return std::move(v.m_Root);
}

void SerializeStageState(const cStageWorld& w, std::string& out) {
  // The string is cleared first because the visitor only appends.
  out.clear();
  cBytesVisitor v(out);
  VisitStageState(w, v);
}

uint64_t Fnv1a64(const std::string& bytes) {
  // Uses the standard FNV-1a 64 offset basis and prime: each byte is XORed in and then the product
  // wraps modulo 2^64. An empty string returns the offset basis unchanged.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char ch : bytes) {
    h ^= ch;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t HashStageState(const cStageWorld& w) {
  // One buffer per thread is reused across calls, so repeated hashing avoids reallocating and
  // threads never share it.
  static thread_local std::string bytes;
  SerializeStageState(w, bytes);
  return Fnv1a64(bytes);
}

std::string HashHex(uint64_t h) {
  char buf[17];
  // Prints sixteen zero-padded lowercase hex digits, e.g. 0x1f as 000000000000001f; buf has room
  // for the terminator.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}
