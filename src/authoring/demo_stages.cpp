#include "authoring/demo_stages.h"

#include "authoring/demo_art.h"
#include "authoring/demo_sound.h"
#include "base/text_codec.h"
#include "authoring/stage_builder.h"

constexpr int kTriggerAttackDamaged = 18, kCmdScreenEffect = 31;

namespace {

// Character sheets of the demo project: Character1 hero, Character2 enemy, Character3 lift.
constexpr int kHeroSheet = 1, kEnemySheet = 2, kLiftSheet = 3;
constexpr int kCoin = 1, kGoalFlag = 2;
// Walking speed of the hero in tenths of a dot per frame, and its jump in half blocks.
constexpr int kWalkSpeed = 30, kJumpHbl = 5;
// Sound-list numbers of the demo's database sounds (database sound k is list number
// 16 + k) and its one music entry.
constexpr int kSoundJump = 16 + 1 + DEMO_SOUND_JUMP, kSoundCoin = 16 + 1 + DEMO_SOUND_COIN,
              kSoundClear = 16 + 1 + DEMO_SOUND_CLEAR;
constexpr int kSystemSoundDefeat = 9;
constexpr int kDemoTune = 1;
// The animation database's entry of the hero's jump pose (after the two default entries).
constexpr int kJumpAnime = 2;

void CommonHeader(cStageBuilder& b, std::string_view name) {
  b.Name(name).HitLevel(2).Gravity(0.5);
  cStageHeader& h = b.Header();
  // Walkers stand in 24 x 30 boxes; flying computer characters (the lifts) are 32 x 16
  // slabs centred in their cell, so the player can stand on them edge to edge.
  h.m_aComBlockBox[0] = 24;
  h.m_aComBlockBox[1] = 30;
  h.m_aComBlockBox[2] = 32;
  h.m_aComBlockBox[3] = 16;
  h.m_aComBlockBoxBottom[0] = 1;
  h.m_aComBlockBoxBottom[1] = 0;
  h.m_nShowBanner = 0;
  h.m_nBgm = kDemoTune;
  // Background 1: the hills, scrolling slower than the map.
  cBgLayer& bg = b.Stage().m_Backgrounds[0];
  bg.m_nShown = 1;
  bg.m_Picture = DemoBackgroundFile();
  bg.m_dRateX = 0.25;
  bg.m_dRateY = 0.0;
}

// The hero: walks while left or right is held, jumps on button 1.
void Hero(cStageBuilder& b, int x, int y) {
  cCharaDef& p = b.Player(x, y, PlayerDef(kHeroSheet));
  p.m_Name = Utf8ToSjis("ヒーロー");
  p.m_nMaxLife = 3;
  p.m_nPlacement = -1;  // carries no item
  p.m_nDefeatEffect = 2;  // shrinks through a closing circle (character effect 2) as it dies
  sPlayerControls controls;
  controls.walkSpeed = kWalkSpeed;
  controls.jumpHeight = kJumpHbl;
  controls.jumpMode = 1;  // a short press makes a short hop
  controls.jumpSound = kSoundJump;
  controls.jumpAnimation = kJumpAnime;
  b.AddStandardPlayerControls(controls);
  // Button 2 throws a ball forward.
  cEdShot ball;
  ball.m_nCount = 1;
  ball.m_nDirection = kMoveForward;
  ball.m_nSpeed = 60;
  ball.m_nLifetime = 10;
  ball.m_nPower = 2;
  ball.m_nGraphic = 1;
  ball.m_nUnused18 = 1;  // flies over the spikes (passes through blocks)
  b.Flow(FlowOn(kTriggerAlways).Memo("ショット").Key(KeyPressed({kKeyButton1 + 1})).Then(ShotCmd(ball, 1)));
  // In the air the feet hurt what they come down on: a short-lived, unseen attack just
  // under them, which meets an enemy below before the bodies touch.
  cEdShot stomp;
  stomp.m_nCount = 1;
  stomp.m_nDirection = kMoveDown;
  stomp.m_nLifetime = 1;
  stomp.m_nPower = 2;
  stomp.m_nUnused18 = 1;  // passes through blocks
  cCond inAir;
  inAir.m_nKind = 6;
  inAir.m_nLeftStatus = 2;  // standing on a block
  inAir.m_nOp = 1;          // not
  b.Flow(FlowOn(kTriggerAlways).Memo("踏みつけ").When(inAir).Then(ShotCmd(stomp, 0)));
  // A hit that lands (a stomp coming down on an enemy) shakes the screen: screen effect 1.
  b.Flow(FlowOn(kTriggerAttackDamaged).Memo("ゆれ").Then(Cmd(kCmdScreenEffect, {1, 0, 0})));
}

// A message window over the start of the first stage for five seconds, the stage going
// on beneath it: how often the world has been finished this session (common variable 1,
// which the last stage's judge counts), in three digits.
void Greeting(cStageBuilder& b) {
  std::vector<int32_t> p(18, 0);
  p[4] = -120;  // above the screen's centre
  p[6] = 2;     // for a time
  p[7] = 50;    // five seconds
  p[9] = 1;     // variable fields
  p[10] = 1;    // fixed to the screen
  p[14] = 1;    // in a message window
  cFlowCmd message = Cmd(kCmdMessage, p);
  message.m_Text = Utf8ToSjis("はじめの草原へようこそ！\nクリアした回数 #C1_3Z. 回");
  message.m_nConcurrent = 1;  // before the stage starts only such commands run
  b.Flow(FlowOn(kTrigStageStart).Memo("あいさつ").Then(message));
}

// A coin: ten points.
cItemDef Coin() {
  cItemDef c = ItemDefOf(kCoin);
  c.m_Name = Utf8ToSjis("コイン");
  c.m_nPickupSound = static_cast<int16_t>(kSoundCoin - 16);  // a database sound number
  // Status operation on the system's score: + 10.
  c.m_Cmds.push_back(ItemCmd(7, {0, 0, 0, 5, 3, 1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  return c;
}

// An enemy walking to and fro, turning at ledges and walls.
void Patroller(cStageBuilder& b, int x, int y) {
  cCharaDef& e = b.Chara(x, y, EnemyDef(kEnemySheet));
  e.m_Name = Utf8ToSjis("テキ");
  e.m_nMaxLife = 2;
  e.m_nBodyPower = 1;
  e.m_nScore = 100;
  e.m_nActivation = 3;  // walks on while off screen too
  e.m_nPlacement = -1;
  e.m_nDefeatEffect = 1;  // bursts apart (character effect 1) before it goes
  b.AddPatrol(10);
}

// A lift: a flying block character going `tenths` one way and back, horizontally or
// vertically.
void Lift(cStageBuilder& b, int x, int y, bool vertical, int tenths) {
  cCharaDef& l = b.Chara(x, y, EnemyDef(kLiftSheet));
  l.m_Name = Utf8ToSjis("リフト");
  l.m_nBlockChara = 1;
  l.m_nFlying = 2;  // collides with blocks
  l.m_nInvulnerable = 1;
  l.m_nFaction = 7;
  l.m_nActivation = 3;
  l.m_nMaxLife = 1;
  l.m_nPlacement = -1;
  b.Flow(FlowOn(kTriggerAlways)
             .Then(MoveCmd(vertical ? kMoveUp : kMoveRight, 10, tenths))
             .Then(MoveCmd(vertical ? kMoveDown : kMoveLeft, 10, tenths))
             .Memo("往復"));
}

void Goal(cStageBuilder& b, int x, int y) {
  cItemDef& g = b.Item(x, y, ItemDefOf(kGoalFlag));
  g.m_Name = Utf8ToSjis("ゴール");
  g.m_nPickupSound = static_cast<int16_t>(kSoundClear - 16);
  g.m_Cmds.push_back(ItemCmd(2, {0, 0, 0, 0, 0, 0, 0, 0, 0}));  // stage clear, on to the next stage
}

// The finish of the last stage: an unseen judge standing on the goal flag. When the hero
// comes within half a block of it, it adds a finishing bonus to the score (a code
// command; C1 counts the finishes of the session) and clears the world.
void FinishJudge(cStageBuilder& b, int x, int y) {
  cCharaDef& j = b.Chara(x, y, EnemyDef(kEnemySheet));
  j.m_Name = Utf8ToSjis("ゴール判定");
  j.m_nInvisible = 1;
  j.m_nFlying = 1;  // hangs where it is placed
  j.m_nFaction = 0;  // the hero's own: the two never hit each other
  j.m_nInvulnerable = 1;
  j.m_nActivation = 3;
  j.m_nPlacement = -1;
  cCond nearHero;
  nearHero.m_nKind = 7;       // distance
  nearHero.m_nLeftSubject = 0;  // to the hero
  nearHero.m_nShape = 6;      // a circle
  nearHero.m_nValue = 1;      // 16 dots
  nearHero.m_nRightIndex = 8;  // and 8 more
  b.Flow(FlowOn(kTrigAlways)
             .When(nearHero)
             .Then(CodeCmd("C1 = C1 + 1 score = score + 1000 + time * 10"))
             .Then(Cmd(17, {3, 0, 0, 0, 0, 0, 0, 0, 0}))  // stage clear: the world is cleared
             .Memo("ゴール"));
}


void Ground(cStageBuilder& b, int x0, int x1, int top, int bottom) {
  b.Fill(x0, top, x1, top, DEMO_BLOCK_GROUND);
  if (bottom > top) b.Fill(x0, top + 1, x1, bottom, DEMO_BLOCK_DIRT);
}

void Spikes(cStageBuilder& b, int x0, int x1, int y) { b.Fill(x0, y, x1, y, DEMO_BLOCK_SPIKES, 2); }

// Stage 1, the meadow: 64 x 15 blocks.
cStage Meadow() {
  cStageBuilder b(64, 15);
  CommonHeader(b, "はじめの草原");
  Ground(b, 0, 18, 13, 14);
  Spikes(b, 19, 21, 14);
  Ground(b, 22, 33, 13, 14);
  Spikes(b, 34, 41, 14);
  Ground(b, 42, 63, 13, 14);
  b.Fill(0, 4, 0, 12, DEMO_BLOCK_STONE);  // the left wall
  b.Fill(9, 10, 12, 10, DEMO_BLOCK_STONE);
  b.Fill(25, 9, 28, 9, DEMO_BLOCK_PLATFORM);
  b.Fill(46, 10, 48, 10, DEMO_BLOCK_METAL);
  b.Fill(52, 11, 53, 12, DEMO_BLOCK_STONE);
  Hero(b, 3, 12);
  Greeting(b);
  Patroller(b, 15, 12);
  Patroller(b, 30, 12);
  Patroller(b, 57, 12);
  Lift(b, 35, 11, false, 30);
  Lift(b, 40, 9, true, 20);
  for (int x : {10, 11, 12}) b.Item(x, 9, Coin());
  for (int x : {26, 27}) b.Item(x, 8, Coin());
  for (int x : {36, 38}) b.Item(x, 8, Coin());
  Goal(b, 61, 12);
  return b.Build();
}

// Stage 2, the valley: 48 x 15 blocks, mostly lifts over spikes.
cStage Valley() {
  cStageBuilder b(48, 15);
  CommonHeader(b, "たにま");
  b.Fill(0, 0, 47, 1, DEMO_BLOCK_STONE);  // ceiling
  b.Fill(0, 2, 0, 12, DEMO_BLOCK_STONE);
  Ground(b, 0, 7, 13, 14);
  Spikes(b, 8, 39, 14);
  Ground(b, 40, 47, 13, 14);
  b.Fill(16, 9, 17, 9, DEMO_BLOCK_METAL);
  b.Fill(29, 8, 30, 8, DEMO_BLOCK_METAL);
  Hero(b, 3, 12);
  Lift(b, 9, 12, false, 35);
  Lift(b, 20, 11, true, 25);
  Lift(b, 24, 10, false, 30);
  Lift(b, 33, 11, false, 30);
  Patroller(b, 44, 12);
  for (int x : {16, 17, 29, 30}) b.Item(x, x < 20 ? 8 : 7, Coin());
  Goal(b, 46, 12);
  return b.Build();
}

// Stage 3, the run: 96 x 15 blocks; the screen scrolls right by itself and pushes the
// hero along.
cStage Run() {
  cStageBuilder b(96, 15);
  CommonHeader(b, "かけぬけろ");
  cStageHeader& h = b.Header();
  h.m_nAutoScrollXOn = 1;
  h.m_nAutoScrollXSpeed = 10;  // one dot a frame
  Ground(b, 0, 95, 13, 14);
  for (int x = 14; x < 90; x += 14) {
    b.Block(x, 12, DEMO_BLOCK_SPIKES, 2);
    b.Fill(x + 5, 10, x + 7, 10, DEMO_BLOCK_PLATFORM);
    b.Item(x + 6, 9, Coin());
  }
  Hero(b, 4, 12);
  for (int x = 24; x < 90; x += 20) Patroller(b, x, 12);
  Goal(b, 93, 12);
  FinishJudge(b, 93, 12);
  return b.Build();
}

}  // namespace

std::string DemoStagePath(int n) { return "data\\stg4\\demo" + std::to_string(n + 1) + ".stg4_000"; }

std::string DemoBackgroundFile() { return Utf8ToSjis("背景その1.bmp"); }

cStage DemoStage(int n) {
  switch (n) {
    case 1:
      return Valley();
    case 2:
      return Run();
    default:
      return Meadow();
  }
}

cProjectBuilder DemoProject() {
  cProjectBuilder p;
  // Database sounds 1.. are the demo's effects, music entry 1 its tune; a defeated
  // enemy plays the stomp as system sound 9.
  p.Database().m_Sounds.resize(1);
  for (int k = 0; k < DEMO_SOUND_COUNT; ++k) p.AddSound(DemoSoundPath(k), DemoSoundPath(k));
  p.Database().m_Bgms.resize(1);
  p.AddBgm("demo", kDemoTunePath);
  // Character effect 1 bursts a defeated enemy apart; screen effect 1 shakes the screen.
  cCharaEffectRecord burst;
  burst.m_Name = Utf8ToSjis("破裂");
  burst.m_nKind = 1;
  burst.m_aParam[0] = 5, burst.m_aParam[1] = 0, burst.m_aParam[2] = 24;
  p.Database().m_CharaEffects.resize(1);
  p.Database().m_CharaEffects.push_back(burst);
  // Character effect 2 closes a circle over the hero as it dies, in one second.
  cCharaEffectRecord closing;
  closing.m_Name = Utf8ToSjis("円");
  closing.m_nKind = 10;
  closing.m_aParam[0] = 10, closing.m_aParam[1] = 32, closing.m_aParam[2] = 0, closing.m_aParam[3] = 2;
  p.Database().m_CharaEffects.push_back(closing);
  cScrEffectRecord shake;
  shake.m_Name = Utf8ToSjis("ゆれ");
  shake.m_nKind = 3;
  shake.m_aParam[0] = 3, shake.m_aParam[1] = 4, shake.m_aParam[2] = 2;
  p.Database().m_ScrEffects.resize(1);
  p.Database().m_ScrEffects.push_back(shake);
  p.System().m_SoundFiles[kSystemSoundDefeat] = DemoSoundPath(DEMO_SOUND_STOMP);
  // Every character's animation set: cell 0 standing, cells 1 and 2 walking (and a lift's
  // flying move) a tenth each; the jump pose, cell 3, plays as the hero's jump begins.
  auto steps = [](std::initializer_list<int32_t> cells, int32_t tenths, int32_t lock) {
    std::vector<cAnimeStepRecord> out;
    for (int32_t c : cells) {
      out.emplace_back();
      out.back().m_nValue = c;
      out.back().m_nTime = tenths;
      out.back().m_nLock = lock;
    }
    return out;
  };
  cAnimeSetRecord& set = p.Database().m_AnimeSets[0];
  set.m_nOffsetA = set.m_nOffsetB = set.m_nOffsetC = 0;
  set.m_Animes[1].m_Steps = set.m_Animes[3].m_Steps = steps({1, 2}, 1, 0);
  p.Database().m_Animes.resize(kJumpAnime, cAnimeRecord(Utf8ToSjis("アクション")));
  p.Database().m_Animes.emplace_back(Utf8ToSjis("ジャンプ"));
  p.Database().m_Animes.back().m_Steps = steps({3}, 3, 1);
  cWorldMap& map = p.WorldMap();
  map.m_nBackColour = DEMO_GRASS;
  // Rough ground everywhere but the road along row 7, from the start to the last stage.
  constexpr int kRoadRow = 7, kStartX = 4, kFirstStageX = 7, kStageStep = 4;
  constexpr int32_t kRough = 0, kRoad = 5;
  for (int y = 0; y < map.m_nHeight; ++y)
    for (int x = 0; x < map.m_nWidth; ++x) map.SetChip(x, y, kRough);
  for (int x = kStartX; x <= kFirstStageX + (kDemoStageCount - 1) * kStageStep; ++x) map.SetChip(x, kRoadRow, kRoad);
  map.m_nStartX = kStartX;
  map.m_nStartY = kRoadRow;
  int32_t previous = 0;
  for (int n = 0; n < kDemoStageCount; ++n) {
    const int x = kFirstStageX + n * kStageStep;
    cWorldStageRecord& entry = p.StoryStage(x, kRoadRow, DemoStagePath(n), DemoStage(n));
    entry.m_nRequiredStage = previous;
    entry.m_nRepeatable = 1;
    previous = entry.m_nStageNumber;
    // The last stage is the ending: its clear goes back to the title.
    if (n == kDemoStageCount - 1) entry.m_nAfterClear = 2;
    if (n > 0) {
      // While the stage is still locked the cell's first entry fails and this one holds.
      cWorldStageRecord wall;
      wall.m_nKind = 2;
      wall.m_nPictureRow = 1;
      map.EventCell(x, kRoadRow).m_Stages.push_back(wall);
    }
  }
  // The title offers what this game has: a new story, continuing a save, the free-stage
  // list, the options and the exit;
  // its menu is written in the game's font over the title picture.
  cSystemData& sys = p.System();
  sys.m_Title = Utf8ToSjis("ヴェソリン デモ");
  sys.m_nTitleImage = 0;
  for (size_t i = 0; i < sys.m_TitleItems.size(); ++i) sys.m_TitleItems[i].m_nVisible = (i == 0 || i == 1 || i == 3 || i == 5 || i == 6) ? 1 : 0;
  return p;
}

std::string DemoStoryInputScript() {
  // Frame by frame from the title: a new story, three steps right to the first stage,
  // "challenge the stage", then the stage's own run after its set-up and banner.
  std::string s =
      "# the headless demo from its title: new story, walk to the first stage, play it\n"
      "20 -\n"
      "1 b1        # title: はじめから\n"
      "29 -\n"
      "1 right\n7 -\n1 right\n7 -\n1 right   # onto the first stage: the question opens\n"
      "7 -\n"
      "1 up        # ステージに挑む\n"
      "5 -\n"
      "1 b1\n"
      "100 -       # fade, set-up and the start banner\n";
  std::string stage = DemoInputScript();
  return s + stage.substr(stage.find('\n') + 1);
}

std::string DemoInputScript() {
  return "# the headless demo run: look around, walk right, jump onto the ledge, walk on, wait,\n"
         "# and throw a ball just before the screenshot\n"
         "40 -\n"
         "60 right\n"
         "12 right+b1\n"
         "60 right\n"
         "30 -\n"
         "40 left\n"
         "20 -\n"
         "80 right\n"
         "10 right+b1\n"
         "60 right\n"
         "166 -\n"
         "1 right+b2\n"
         "20 -\n";
}

std::string DemoFinishInputScript() {
  // The hero keeps near the middle of the scrolling screen (the screen's right edge
  // would hold it against the spikes), jumps when a spike is close ahead, and at the end
  // walks on to the goal flag. A press of right walks for a tenth of a second (6 frames).
  constexpr int kStartX = (4 + 10) * 32 + 8, kWidth = 16, kLead = 36, kJumpFrames = 45, kHold = 20;
  std::string script =
      "# the last demo stage played to its goal: keep pace with the screen, hop the spikes, throw balls\n";
  std::string prev;
  int run = 0;
  auto put = [&](const std::string& k) {
    if (k == prev) {
      ++run;
      return;
    }
    if (run) script += std::to_string(run) + " " + prev + "\n";
    prev = k;
    run = 1;
  };
  int x = kStartX, walk = 0, jump = 0;
  for (int f = 0; f < 3000; ++f) {
    std::string k = "-";
    bool spikeAhead = false;
    for (int s = 14; s < 90; s += 14) {
      const int d = (s + 10) * 32 - (x + kWidth);
      if (d > 0 && d <= kLead) spikeAhead = true;
    }
    if (jump > 0) {
      k = jump > kJumpFrames - kHold ? "right+b1" : "right";
      --jump;
    } else if (spikeAhead) {
      jump = kJumpFrames - 1;
      k = "right+b1";
    } else if (x < kStartX + 64 + f && walk == 0) {
      k = "right";
    }
    if (k != "-" && walk == 0) walk = 6;
    if (walk > 0) {
      x += 3;
      --walk;
    }
    // Now and then a ball ahead clears the walkers from the way.
    if (jump == 0 && f % 20 == 10) k = k == "-" ? "b2" : k + "+b2";
    put(k);
  }
  put("");
  // On the result screen: F3 registers the run (the options' first mode asks for the
  // name), the player types a name (one slip taken back), confirms it, looks at the
  // table and closes it; the result screen stays.
  script +=
      "@result     # from the stage's end, frame by frame\n"
      "40 -\n"
      "1 f3        # register: the name entry opens\n"
      "10 -\n"
      "1 type 勇者\n"
      "5 -\n"
      "1 type x\n"
      "5 -\n"
      "1 backspace\n"
      "5 -\n"
      "1 type V\n"
      "5 -\n"
      "1 enter     # the table of the run's kind, its place marked\n"
      "60 -\n"
      "1 b1        # closes the table\n"
      "10 -\n";
  return script;
}
