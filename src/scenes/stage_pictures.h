#pragma once
// The pictures of the picture database a stage shows by its commands: each is decoded
// once per stage (those the stage's commands name, as the stage is entered) and kept
// until the next stage.
#include <map>
#include <memory>
#include <string>

#include "engine/stage_setup.h"
#include "graphics/surface.h"

class cStagePictures {
 public:
  ~cStagePictures();
  // A new stage: forgets the last stage's pictures and loads those its commands name.
  // With `missingAllowed` a picture the project lacks is left out with a report line.
  void Begin(const sStageScripts* scripts, std::string projectDir, bool missingAllowed);
  // The picture of database entry `number` (1 and up); null when there is none or it
  // cannot be loaded (reported once).
  DDSURFACEDATA* Get(int number);
  // The bitmap of effect `number` of the effect database (loaded as the stage begins).
  DDSURFACEDATA* Effect(int number);
  // Dedicated character bitmap `number` and the side of its cells in dots; facing 1 gives
  // the copy with every cell flipped left-right.
  DDSURFACEDATA* CharaBmp(int number, int* cellDots = nullptr, int facing = 0);
  // The picture of sword type `type` while its user faces `facing` (0 left, 1 right).
  DDSURFACEDATA* Sword(int type, int facing);
  void Clear();
  // Pictures decoded since the stage began.
  int Loads() const { return m_nLoads; }

 private:
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_Pictures;  // null: failed
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_EffectPics;
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_CharaBmps;  // key: number * 2 + facing
  std::map<int, std::unique_ptr<DDSURFACEDATA>> m_SwordPics;  // key: type * 2 + facing
  // `prefix` and `suffix` frame the file name in the failure message.
  DDSURFACEDATA* Load(std::map<int, std::unique_ptr<DDSURFACEDATA>>& cache, int number, const std::string& file,
                      const char* prefix, const char* suffix, int mirrorWidth = 0);
  std::string m_Dir;
  bool m_bMissingAllowed = false;
  int m_nLoads = 0;
};

cStagePictures& StagePictures();
