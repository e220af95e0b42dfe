#pragma once
// From a loaded stage model to what the play engine reads.
#include <string>

#include "stage/stage_desc.h"

class cStage;

sStageDesc MakeStageDesc(const cStage& stage);
// Loads a stage file of a project for play (a project path such as "data\\stg4\\a.stg4_0",
// or a path inside the project folder). False with the reason in `error`; the stage
// file's own messages have been reported.
bool LoadStageDesc(const std::string& projectDir, const std::string& stagePath, sStageDesc& out, std::string& error);
