/*
 * One generator, created on first call and shared by every caller.
 */
#include "base/random.h"

cRandom& GameRandom() {
  static cRandom generator;
  return generator;
}
