#pragma once
// The menu scenes around stage play: the title (with its free-stage list) and the world
// map. Each reads player 1's menu input (decide 1, cancel 2, directions with auto-repeat)
// and hands stages to the stage-play scene through the mode flow.
#include <memory>
#include <string>
#include <vector>

#include "data/play_state.h"
#include "data/ranking.h"
#include "scenes/scene.h"

class cSceneManager;

// A scene that fades in, runs its phases and fades out; the base of the menus.
class cMenuScene : public cScene {
 public:
  cMenuScene(cSceneManager& manager, int sceneNumber) : cScene(manager, sceneNumber) {}
  int Enter() override;
  int Leave() override;
  int Brightness() const { return m_nBrightness; }

 protected:
  // Sets the next scene and starts the fade-out.
  void LeaveTo(int next);
  // Drawn every frame, whatever the phase.
  virtual void Draw() {}
  // Player 1's menu input of this frame.
  uint16_t Dir() const;
  uint16_t Buttons() const;
  int m_nBrightness = 0;
};

class cTitleScene : public cMenuScene {
 public:
  cTitleScene(cSceneManager& manager, int sceneNumber);
  void Init() override;
  int Frame() override;

  // The visible items (item numbers, shown in this order) and the cursor's row.
  const std::vector<int>& Items() const { return m_Items; }
  int CursorItem() const;
  // The free-stage list while it is open.
  bool FreeListOpen() const { return m_nPhase == 2; }
  const std::vector<std::string>& FreeFiles() const { return m_FreeFiles; }
  bool SlotListOpen() const { return m_nPhase == 3; }
  // The list of the player's replays ("rpl4" of the player's folder) while it is open;
  // it shares the free-stage list's place and keys.
  bool ReplayListOpen() const { return m_nPhase == 2 && m_bReplayList; }

 private:
  int MainPhase();
  int FreeListPhase();
  int ContinuePhase();
  std::vector<sSlotInfo> m_Slots;
  int m_nSlotCursor = 0, m_nSlotTop = 0;
  void Draw() override;
  std::vector<int> m_Items;
  int m_nCursor = 0;
  std::vector<std::string> m_FreeFiles;
  int m_nFreeCursor = 0, m_nFreeTop = 0;
  bool m_bReplayList = false;
  std::vector<std::filesystem::path> m_ReplayPaths;
};

class cWorldMapScene : public cMenuScene {
 public:
  cWorldMapScene(cSceneManager& manager, int sceneNumber);
  void Init() override;
  int Frame() override;

  int CursorX() const { return m_nX; }
  int CursorY() const { return m_nY; }
  int Facing() const { return m_nFacing; }
  // The stage entry under the cursor, -1 none (index into the event cell's list).
  int CurrentEntry() const { return m_nEntry; }
  bool Asking() const { return m_nPhase == 2; }
  // The world-map menu (save, auto-save, back, to the title) and its screens.
  bool MenuOpen() const { return m_nPhase >= 3; }
  int MenuPhaseNumber() const { return m_nPhase; }

 private:
  int MenuPhase();
  int SlotPhase();
  int TwoChoice(int back);
  int SaveAskPhase();
  int AutoSavePhase();
  int ToTitlePhase();
  int NoticePhase();
  std::vector<int> m_MenuItems;
  int m_nMenuCursor = 0;
  std::vector<sSlotInfo> m_Slots;
  int m_nSlotCursor = 0, m_nSlotTop = 0;
  int m_nChoice = 0;
  int EnterPhase();
  int MapPhase();
  int ConfirmPhase();
  void Draw() override;
  void Select();
  void StartStage();
  void OpenConfirm();
  int m_nX = 0, m_nY = 0, m_nFacing = 0;
  int m_nPrevX = 0, m_nPrevY = 0;
  int m_nEvent = -1, m_nEntry = -1;
  int m_nConfirmCursor = 1;
  bool m_bConfirmLoaded = false;
  bool m_bEntered = false;
  int m_nAnim = 0;
  // The ranking of the stage under the cursor, shown when the story keeps rankings and
  // the play state's display switch is on; buttons 4 and 8 (RankingKeys) switch it and
  // its kind.
  cRankingSet m_Ranking;
  void RankingKeys();

 public:
  const cRankingSet& Ranking() const { return m_Ranking; }
};

// The save-slot list: 10 rows of 16 dots from (x, y), 320 wide, each with the slot's
// number and the date of its save (or that it is damaged).
void DrawSaveSlots(int x, int y, const std::vector<sSlotInfo>& slots, int cursor, int top);
// Keeps `top` so that `cursor` is among the 10 rows shown.
void ScrollSlots(int cursor, int& top);

// The option screen (scene 5): the visible option items of the system data; a changed
// value takes effect at once, and cancelling an edit puts back the value it had when the
// edit began. Leaving writes "Option.dat" and returns to the title.
class cKeySettings;
// The option list's own entry for the key settings, after the system data's items.
constexpr int kOptionItemKeys = 6;
// `vessorin --configure-keys`: the option scene opens on the key settings, and leaving
// them ends the program.
void SetKeySettingsOnly(bool on);

class cOptionScene : public cMenuScene {
 public:
  cOptionScene(cSceneManager& manager, int sceneNumber);
  ~cOptionScene() override;
  void Init() override;
  int Frame() override;
  const std::vector<int>& Items() const { return m_Items; }
  int CursorItem() const { return m_Items.empty() ? -1 : m_Items[static_cast<size_t>(m_nCursor)]; }
  bool Editing() const { return m_nPhase == 2; }
  const cKeySettings* Keys() const { return m_nPhase == 3 ? m_pKeys.get() : nullptr; }
  // The last saving's failure, shown on the key settings screen ("" when none).
  const std::string& KeyMessage() const { return m_KeyMessage; }

 private:
  int ListPhase();
  int EditPhase();
  int KeysPhase();
  void OpenKeys();
  void CloseKeys();
  void DrawKeys();
  std::unique_ptr<cKeySettings> m_pKeys;
  std::string m_KeyMessage;
  void Draw() override;
  void Leaving();
  std::vector<int> m_Items;
  int m_nCursor = 0;
  int32_t m_nBefore = 0;
  bool m_bSaved = false;
};

// The challenge list (scene 3): numbered challenges with their cleared marks, best totals
// and the sum of the best totals; a challenge that cannot be played stays in the list.
class cChallengeScene : public cMenuScene {
 public:
  cChallengeScene(cSceneManager& manager, int sceneNumber);
  void Init() override;
  int Frame() override;
  int Count() const { return m_nCount; }
  int Cursor() const { return m_nCursor; }

 private:
  int ListPhase();
  void Draw() override;
  void SelectChallenge();
  int m_nCount = 1;
  int m_nCursor = 0, m_nTop = 0;
  cRankingSet m_Ranking;

 public:
  const cRankingSet& Ranking() const { return m_Ranking; }
};

// Makes the scene manager build the title, the world map, the options, the challenge
// list (and the stage-play scene).
void RegisterGameScenes(cSceneManager& manager);

// The current stage entry of the event cell `event` of the world map for the play
// state, -1 when none of its entries' conditions hold.
int CurrentStageEntry(int event);
// A world-map entry is done once its stage-cleared switch is set; an entry that only
// starts on confirmation counts as done for starting by itself.
bool WorldEntryDone(int event, int entry);
