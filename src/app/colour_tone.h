#pragma once
// The player's colour tone at work: with DirectDraw at 8 bits the translucency table of
// the option's tone ("bmp\hbt\hbtNN.dat") is what every translucent and tinted picture
// is mixed through. It is read at start-up and read again as soon as the option screen
// changes the tone or puts the old one back.
#include <string>

// Reads the table of the option's tone and makes later changes of the option take
// effect at once. False when the table cannot be read (reported; the 8-bit translucent
// effects then draw their pictures plainly and play goes on).
bool StartColourTone(const std::string& projectDir);
// Stops following the option (the end of a run).
void StopColourTone();
