#pragma once
// The pictures a stage shows: those of the picture database its commands name, every
// effect bitmap, dedicated character bitmap and sword picture. Each is decoded once per
// stage, as the stage is entered, and kept until the next stage; commands and drawing
// only look them up, so a frame never waits for a file.
#include <map>
#include <memory>
#include <string>

#include "engine/stage_setup.h"
#include "graphics/surface.h"

class cStagePictures {
 public:
  ~cStagePictures();
  // A new stage: forgets the last stage's pictures and decodes those it may show: the
  // pictures named by the commands of its characters, its items and both palettes'
  // characters and items (which summons and item pick-ups run). With `missingAllowed`
  // a picture the project lacks is left out with a report line.
  void Begin(const sStageScripts* scripts, std::string projectDir, bool missingAllowed);
  // The picture of database entry `number` (1 and up); null when there is none, it
  // could not be loaded (reported, and the program asked to close, the first time it is
  // asked for once the stage has begun), or the stage did not decode it as it began.
  // The accessors below likewise never decode once the stage has begun.
  DDSURFACEDATA* Get(int number);
  // The bitmap of effect `number` of the effect database (loaded as the stage begins).
  DDSURFACEDATA* Effect(int number);
  // Dedicated character bitmap `number` and the side of its cells in dots; facing 1 gives
  // the copy with every cell flipped left-right.
  DDSURFACEDATA* CharaBmp(int number, int* cellDots = nullptr, int facing = 0);
  // The picture of sword type `type` while its user faces `facing` (0 left, 1 right).
  DDSURFACEDATA* Sword(int type, int facing);
  void Clear();
  // Pictures decoded since the stage began (all of them as it began).
  int Loads() const { return m_nLoads; }
  // Pictures asked for after the stage began that it had not decoded (drawn as nothing).
  int Unprepared() const { return m_nUnprepared; }

 private:
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_Pictures;  // null: failed
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_EffectPics;
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_CharaBmps;  // key: number * 2 + facing
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_SwordPics;  // key: type * 2 + facing
  std::map<int, std::string> m_PendingFailures;  // pictures that failed, until a command shows one
  // `prefix` and `suffix` frame the file name in the failure message.
  DDSURFACEDATA* Load(std::map<int, std::unique_ptr<DDSURFACEDATA>>& cache, int number, const std::string& file,
                      const char* prefix, const char* suffix, int mirrorWidth = 0);
  std::string m_Dir;
  bool m_bMissingAllowed = false;
  bool m_bDecoding = false;  // only while the stage begins
  int m_nLoads = 0;
  int m_nUnprepared = 0;
};

cStagePictures& StagePictures();
