#pragma once
// The fade between two scenes: one step a frame with the manager's fade speed; true on
// the step that ends it. 8-bit screens fade the common palette, others the picture.
bool SceneFadeIn(int speed);
bool SceneFadeOut(int speed);
