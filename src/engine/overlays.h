#pragma once
// The stage's overlay list (messages and pictures shown by commands) and the stage's
// waits on them. The list places its objects on the screen once per frame; the scene
// draws them. A wait freezes the stage: frames go on being drawn, nothing advances,
// until the progress key or the time ends it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class cStageWorld;

enum eOverlayKind : int { OVERLAY_MESSAGE = 0, OVERLAY_PICTURE = 1 };
// How long an overlay stays: until the progress key, until the stage ends, for a time.
enum eOverlayTime : int { OVERLAY_UNTIL_KEY = 0, OVERLAY_UNTIL_END = 1, OVERLAY_TIMED = 2 };

// A character an overlay follows, held weakly: the id within one set-up of the stage.
struct sCharaHandle {
  int id = 0;          // 0: none
  int64_t setup = 0;   // the world's set-up serial the id belongs to
};

struct sOverlay {
  int uid = 0;   // unique within the list's life
  int kind = OVERLAY_MESSAGE;
  int id = 0;    // the command's ID, for replacing and erasing
  // Messages: the command's text, the text shown (fields replaced), and a serial that
  // changes whenever the shown text does, so the drawer redraws its surface.
  std::string source, text;
  int textSerial = 0;
  bool window = true;
  bool fields = false;
  int refresh = 0;  // frames between re-evaluations of the fields; 0 none
  // Pictures: the database entry, the layer (0 or 1) and the scale in percent.
  int picture = 0, layer = 1, scale = 100;
  // Placement: the position mode, block coordinates, offsets in dots.
  int posMode = 0;
  int bx = 0, by = 0, ox = 0, oy = 0;
  bool keepInside = false;
  bool fixedToScreen = false;
  sCharaHandle anchor;
  int w = 0, h = 0;  // size in dots
  int timeMode = OVERLAY_UNTIL_KEY;
  int64_t remaining = 0;  // frames (timed)
  // Frames of the opening zoom drawn so far (0..9); -1: the overlay opens without one.
  int zoom = -1;
  // Placement memory: the first frame's screen position, or its stage position
  // (pictures: the stage position they were made at).
  bool placed = false;
  double stageX = 0, stageY = 0;
  int x = 0, y = 0;  // screen position of this frame
  // The wait this overlay belongs to (0 none): it is shown once that wait is the running one.
  int waitUid = 0;
  bool hidden = false;
};

struct sStageWait {
  int uid = 0;
  int overlayUid = 0;  // 0: a plain timed wait (an effect's)
  int effectUid = 0;   // the effect an effect's wait waits for: the one thing that plays on
  bool untilKey = false;
  int64_t frames = 0;  // a plain timed wait's frames left
  bool sound = false;  // the message's opening sound, played as the wait starts
  bool sounded = false;
  bool started = false;
};

// An effect of the effect database playing at a stage position: it steps through its
// frames once and is gone.
struct sEffectOverlay {
  int uid = 0;
  int number = 0;
  double stageX = 0, stageY = 0;
  int w = 0, h = 0;
  int step = 0, counter = 0;
  int value = 0;  // the pattern shown
  // Started in this frame: its first pattern is drawn before it takes a step.
  bool fresh = true;
};

class cOverlayList {
 public:
  std::vector<sOverlay> m_List;
  std::vector<sEffectOverlay> m_Effects;
  std::deque<sStageWait> m_Waits;
  // Measures a message (its text and window switch) into its w and h; set by the layer
  // that has the fonts. Without one a message is 8 dots a byte wide and 16 high.
  std::function<void(sOverlay&)> m_Measure;
  // Buttons held in the frame before: the progress key reacts to a press.
  uint16_t m_nPrevButtons = 0;

  void Clear();
  sOverlay* FindById(int kind, int id);
  sOverlay* FindByUid(int uid);
  void RemoveUid(int uid);
  // Removes every overlay of a kind (pictures: all shown by commands).
  void RemoveKind(int kind);
  // Puts a new overlay at the end of the list, or at `index`; returns it.
  sOverlay& Add(sOverlay o, size_t index = SIZE_MAX);
  int NewUid() { return ++m_nNextUid; }
  void Measure(sOverlay& o);

  bool Waiting() const { return !m_Waits.empty(); }
  // The stage is frozen in a wait that has begun.
  bool InWaitLoop() const { return !m_Waits.empty() && m_Waits.front().started; }
  // Queues a wait; waits run one after another in the order they were asked for. A wait
  // asked for while none is pending begins as its command runs (its opening sound plays
  // at once); the stage stands frozen from the end of that frame, whose remaining
  // sub-steps are what the original's nested loop runs once the wait is over: the same
  // steps on the same input, so play is the same either way. Commands of those sub-steps
  // are not inside the wait (InWaitLoop is false) and queue waits of their own.
  void AddWait(cStageWorld& w, sStageWait wait);
  // One frame of the running wait (the stage frozen): true when it has ended in it.
  // `keyEnded` tells whether the progress key ended it.
  bool WaitFrame(cStageWorld& w, uint16_t buttons, bool& keyEnded);
  // After a play frame: when it advanced the stage, times count down, fields refresh and
  // the progress key takes messages down; then every overlay is placed.
  void AfterPlayFrame(cStageWorld& w, uint16_t buttons, bool advanced = true);
  // Starts an effect; false when the database has no such effect. Its uid is set.
  bool StartEffect(sEffectOverlay& run);
  // One frame of every effect (or only of the effect `onlyUid`): those that reach their
  // end are removed. An effect started in this frame takes its first step in the next.
  void AdvanceEffects(int onlyUid = 0);
  // Places every overlay on the screen for this frame (also removes orphans).
  void Place(cStageWorld& w);

 private:
  void PlaceOne(cStageWorld& w, sOverlay& o);
  bool AnchorBox(cStageWorld& w, const sOverlay& o, double& l, double& t, double& r, double& b) const;
  void StartWait(cStageWorld& w);
  void SoundWait(cStageWorld& w);
  int m_nNextUid = 0;
};

// The stage's origin block, which coordinate-mode positions count from.
constexpr int kOverlayOriginBlock = 10;
