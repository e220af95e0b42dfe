#pragma once
// The bundled demo game's stages, made by the stage builder, and its project data.
// make-demo writes them into the demo project; the drawing benchmarks and tests draw the
// first stage.
#include <string>

#include "authoring/project_builder.h"
#include "data/stage_file.h"

constexpr int kDemoStageCount = 3;

// Project path of demo stage n (0-based), e.g. "data\\stg4\\demo1.stg4_000".
std::string DemoStagePath(int n);
// Demo stage n (0-based): 0 meadow (walking, jumping, a spike pit, a patrolling enemy,
// lifts over a second pit), 1 a valley crossed on lifts, 2 an auto-scrolling run.
cStage DemoStage(int n);
// The demo's project data: the default system data, databases and common palette, the
// three stages, and a world map where they lie in order along one road, each behind a
// wall until the one before it is cleared.
cProjectBuilder DemoProject();
// The scripted input the headless demo run plays: walk right, jump onto the stone
// ledge, walk on (the input-script format of `vessorin --input`).
std::string DemoInputScript();
// The demo's background picture, as stage background layers name it (Shift-JIS).
std::string DemoBackgroundFile();
