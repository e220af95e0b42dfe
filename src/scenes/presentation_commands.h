#pragma once
// The flow engine of stage play: the engine's own commands plus those that show or play
// something (messages, backgrounds, sound and music requests), which need the fonts and
// the sound layer.
#include "engine/flow_runtime.h"

class cPresentFlowEngine : public cFlowEngine {
 public:
  using cFlowEngine::cFlowEngine;
  int OtherCommand(cStageWorld& w, cChara& c, cFlowRun& run, cCmdRun& cr, const cFlowCmd& cmd) override;

  // The message command (19) on behalf of character `c`.
  void Message(cStageWorld& w, cChara& c, cFlowRun& run, const cFlowCmd& cmd);
  // The picture command (32) on behalf of character `c`.
  void Picture(cStageWorld& w, cChara& c, const cFlowCmd& cmd);
  // The effect command (29) on behalf of character `c`.
  void Effect(cStageWorld& w, cChara& c, const cFlowCmd& cmd);
  // The background command (34): show, hide or toggle background p0 (1 and up).
  static void Background(cStageWorld& w, int number, int op);
};

// Size of a picture shown at `scale` percent: 0 or less draws nothing; the product is
// kept in 64 bits and held to a size the placement can add to.
int ScaledSide(int side, int scale);

// Measures a message as the stage draws it: its text in the 16-dot font, a window's left
// margin before it. The window's border lies outside that size. Without fonts (tests),
// 8 dots a byte and 16 high.
void MeasureMessage(sOverlay& o);
// The left margin a message window keeps before its text. Nothing asks for one: the text
// starts at the window's left edge, as it starts at its top edge.
constexpr int kMessageLeftMargin = 0;
