#pragma once
// What a character shows: the animations of its animation set, switched by its movement,
// and the playbacks of commands over them (the animation command, and the animations
// planned on a flow's timeline so that a pose lines up with its command).
#include <cstdint>
#include <vector>

#include "engine/chara.h"

class cFlowCmd;

enum eAnimSlot : int { kAnimStand = 0, kAnimWalk = 1, kAnimHover = 2, kAnimFlyMove = 3 };

// Takes animation set `set` of the database: its animations replace the character's own,
// which go on with the same slot. False (nothing changed) when there is no such set.
bool SetAnimeSet(cChara& c, int set);
// After the character's flows have run an update: walking (or flying move) while a move
// ran that switches it, standing (or hovering) when nothing moved it and it is not pushed.
void ChooseMoveAnim(cChara& c);
// One frame: every playback that is not frozen steps (those that end go), and the
// character's own animation steps when `own` (it is on the screen to be drawn).
void TickAnims(cChara& c, bool own);

// A playback of animation database entry `number`, started; null when there is no such
// animation (nothing is added).
sAnimPlayback* AddPlayback(cChara& c, int number, int tag);
// The playbacks of one flow instance: removed, frozen (those whose hold has run out are
// removed instead), or going on again.
void RemovePlaybacks(cChara& c, int tag);
void FreezePlaybacks(cChara& c, int tag);
void ResumePlaybacks(cChara& c, int tag);

// The animation value shown: a playback's while any runs, else its own animation's.
int ShownAnimValue(const cChara& c);
// The cell drawn: pattern offset + the value shown + the offsets of its animation set
// that apply (flying, block character, invulnerable).
int CharaPattern(const cChara& c);

// The graphic command: graphic kind, number and pattern offset.
void ChangeGraphic(cChara& c, int kind, int number, int offset);

// One animation planned on a flow's timeline for the command at index `cmd`.
struct sPlannedAnim {
  int cmd = 0;
  int number = 0;  // animation database entry
  int start = 0;   // the flow's update at which it starts
  int skip = 0;    // frames of its lead-in skipped
  int lead = 0;    // lead-in frames it plays
  int hold = 0;    // frames its command holds the pose
  bool lengthen = false;  // its first locked picture lasts the hold (not for jumps and swords)
  bool spawned = false;
};
// Plans the commands' animations; `durations` are the commands' updates, S the updates
// of a frame.
std::vector<sPlannedAnim> PlanAnimTimeline(const std::vector<cFlowCmd>& cmds, const std::vector<int>& durations,
                                           int S);
// Starts a planned animation on the character for flow instance `tag`.
void SpawnPlanned(cChara& c, const sPlannedAnim& plan, int tag);
