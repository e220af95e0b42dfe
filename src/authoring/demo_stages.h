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
// lifts over a second pit), 1 a valley crossed on lifts, 2 an auto-scrolling run that
// ends when the hero reaches the goal flag (a code command adds a bonus to the score,
// then a stage-clear command clears the world).
cStage DemoStage(int n);
// The demo's project data: the default system data, databases and common palette, the
// three stages, and a world map where they lie in order along one road, each behind a
// wall until the one before it is cleared.
cProjectBuilder DemoProject();
// The scripted input the headless demo run plays: walk right, jump onto the stone
// ledge, walk on (the input-script format of `vessorin --input`).
std::string DemoInputScript();
// Input that plays the last stage from its start to the goal flag, which clears it (the
// stage-end state follows).
std::string DemoFinishInputScript();
// The headless run from the title (menu input frame by frame, then DemoInputScript).
std::string DemoStoryInputScript();
// The demo's background picture, as stage background layers name it (Shift-JIS).
std::string DemoBackgroundFile();
