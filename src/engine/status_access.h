#pragma once
// Statuses of characters and of the stage by their numbers, as conditions, status
// operations and authors' code read and change them: one place that knows where each
// lives and how wide it is stored.
//
// Character statuses: 0 character variable, 1 HP, 2 SP, 3 max HP, 4 max SP, 5 character
// ID, 6 Z position, 7 mark number, 8 sight range, 9 body-attack power, 10 body-attack
// impact, 11 defence, 12 impact resistance, 13 stop-ability, 14 score when defeated.
// System statuses: 0 remaining time, 1 / 2 horizontal / vertical automatic scroll
// speed, 3 score, 4 lives.
#include <cstdint>

class cChara;
class cStageWorld;
class cFlowEngine;

constexpr int64_t kCodeVarMin = -999999, kCodeVarMax = 999999;
constexpr int kCharaStatusCount = 15;
constexpr int kSystemStatusCount = 5;
constexpr int64_t kLivesUnlimited = 999999;

// The live value (0 for a number outside the table or a variable index outside 0..7).
int64_t ReadCharaStatus(const cChara& c, int status, int varIndex);
// Stored width of a status in bits (8, 16 or 32).
int CharaStatusWidth(int status);
// Stores a value already inside the status's range; a lower maximum lowers the current
// HP or SP with it (a life of 0 stays 0).
void StoreCharaStatus(cChara& c, int status, int varIndex, int64_t value);

// Assignment ranges of authors' code; and of status operations and conditions.
void CodeStatusRange(const cChara& c, int status, int64_t& lo, int64_t& hi);
void OperationStatusRange(int status, int64_t& lo, int64_t& hi);

// Authors' code: clamps, stores, returns what was stored.
int64_t WriteCodeStatus(cStageWorld& w, cChara& c, int status, int varIndex, int64_t value);
int64_t ReadCodeSystemStatus(cStageWorld& w, const cFlowEngine& e, int status);
int64_t WriteCodeSystemStatus(cStageWorld& w, cFlowEngine& e, int status, int64_t value);
// The automatic scroll speed of an axis (tenths of a dot per frame) changed in play,
// applied at once with the axis's current on/off switch.
void SetScrollSpeed(cStageWorld& w, int axis, int speed);
