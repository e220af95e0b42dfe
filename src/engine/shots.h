#pragma once
// Attacks: the shot command's volleys and formations, the sword command, and what a
// shot or a sword does in each sub-step before it moves.
#include <cstddef>
#include <cstdint>
#include <functional>

class cStageWorld;
class cChara;
class cShot;
class cEdShot;

// The shot block's switches that the editor shows without a stored number, read from
// fields the block otherwise leaves unused. This is the one place that says which.
// S44 and S45 form a pair (older files copy the one into the other), as the character
// and block-character pierce settings do.
struct sShotSwitches {
  static bool Falls(const cEdShot& s);             // S17: subject to gravity
  static bool PassesBlocks(const cEdShot& s);      // S18
  static bool Stays(const cEdShot& s);             // S21: keeps only the base velocity at its flight's end
  static bool SyncScroll(const cEdShot& s);        // S22: moves with the automatic scroll
  static bool CollidesShots(const cEdShot& s);     // S24: meets other shots by vanish values
  static bool NoDeleteArea(const cEdShot& s);      // S26: not removed outside the deletion area
  static bool NotForOwner(const cEdShot& s);       // S37: its hits raise nothing on the owner
  static int Tag(const cEdShot& s);                // S39: attack tag, 0 untagged
  static int HitCommand(const cEdShot& s);         // S43: stage item palette entry run on the player, 0 none
  static bool PiercesCharas(const cEdShot& s);     // S44
  static bool PiercesBlockCharas(const cEdShot& s);// S45
};

// What a volley needs from the flow that fires it.
struct sVolleyCall {
  cStageWorld& w;
  cChara& user;
  const cEdShot& shot;
  cChara* const* targets;  // the user's four target slots (null: empty)
  int startDir = 0;        // direction slot held when the flow started
  // Summons place objects instead of shots: each place's top-left (stage dots) goes to
  // `place`, the places spaced by the objects' size.
  std::function<void(double left, double top)> place;
  int placeW = 32, placeH = 32;
};

// Live shots are capped so that no volley, however large its stored counts, can
// exhaust memory; shots past the cap are not created (reported once per stage).
constexpr size_t kMaxLiveShots = 60000;

// One volley of the shot command: S12 + 1 clone values, each placed by the formation.
void FireVolley(sVolleyCall& call);
// The sword command's first step: creates the sword shot of the user. Nothing when
// the sword type does not exist.
void StartSword(cStageWorld& w, cChara& user, const cEdShot& shot);
// The shot's own step of a sub-step (base velocity, movement type, acceleration,
// lifetime and flight distance, the sword following its user). False when it ended.
bool ShotMoveStep(cStageWorld& w, cShot& s);
