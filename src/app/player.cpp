#include "app/player.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <thread>

#include "app/colour_tone.h"
#include "app/input_hookup.h"
#include "scenes/main_thread_queue.h"
#include "app/player_config.h"
#include "base/random.h"
#include "scenes/scene_manager.h"
#include "app/screenshot.h"
#include "app/system_ini.h"
#include "data/paths.h"
#include "base/report.h"
#include "base/system_report.h"
#include "graphics/font.h"
#include "graphics/image_effects.h"
#include "graphics/surface.h"
#include "graphics/surface_video_output.h"
#include "graphics/system_images.h"
#include "input/input.h"
#include "app/window_placement.h"
#include "platform/platform.h"
#include "app/stage_harness.h"
#include "app/sound_hookup.h"
#include "sound/sound_system.h"
#include "app/input_script.h"
#include "app/project_start.h"
#include "app/user_data.h"
#include "data/player_files.h"
#include "scenes/menu_scenes.h"
#include "scenes/mode_flow.h"
#include "scenes/name_entry.h"

namespace fs = std::filesystem;

namespace {
std::function<void(cHeadlessPlatform&)> g_HeadlessStartHook;

int RunHeadless(IPlatform& platform, cSceneManager& manager, const PlayerOptions& o, cGameSoundRun& sound) {
  if (auto* headless = dynamic_cast<cHeadlessPlatform*>(&platform); headless && g_HeadlessStartHook)
    g_HeadlessStartHook(*headless);
  std::vector<PlatformEvent> events;
  while (!CloseRequested()) {
    // The headless twin of the window's event loop: the player's pacing keys act here
    // too, so tests can show they never change a run.
    events.clear();
    platform.PumpEvents(events);
    for (const PlatformEvent& e : events) {
      if (e.type == PlatformEvent::KeyDown || e.type == PlatformEvent::KeyUp)
        manager.Pacing().OnKey(e.key, e.type == PlatformEvent::KeyDown);
    }
    if (o.frames >= 0 && static_cast<int64_t>(manager.FrameCount()) >= o.frames) break;
    const uint64_t before = manager.FrameCount();
    if (!manager.Frame()) {
      PostCloseRequest();
      break;
    }
    // A paused turn ran no frame, and a frame's sound is one frame's samples.
    if (manager.FrameCount() != before) sound.AfterFrame();
  }
  return 0;
}

int RunWindowed(IPlatform& platform, cSceneManager& manager, cMainThreadQueue& queue, const PlayerOptions& o,
                cScreenshotVideoOutput& shots) {
  std::atomic<bool> quit{false};
  std::atomic<bool> active{true};
  std::thread game([&] {
    try {
      GameLoop(manager, quit, active);
    } catch (const std::exception& e) {
      // A text thrown out of a frame ends the program in order, never by terminate().
      WriteReportText(e.what());
      PostCloseRequest();
    }
    queue.Wake();
  });
  std::vector<PlatformEvent> events;
  std::array<bool, vk::Count> held{};
  for (;;) {
    events.clear();
    platform.PumpEvents(events);
    for (const PlatformEvent& e : events) {
      switch (e.type) {
        case PlatformEvent::Quit:
          PostCloseRequest();
          break;
        case PlatformEvent::FocusLost:
          active.store(false);
          // Key-ups go to another window now.
          manager.Pacing().SetHeld(false);
          held.fill(false);
          break;
        case PlatformEvent::FocusGained:
          active.store(true);
          break;
        case PlatformEvent::KeyDown:
          // The main window closes on Escape at any time; other keys are read as states.
          if (e.key == vk::Escape) PostCloseRequest();
          if (e.key == kScreenshotKey) shots.RequestKeyShot();
          // A held key repeats its key-down: the pause and the toggle act on the first.
          if (e.key > 0 && e.key < vk::Count && !held[static_cast<size_t>(e.key)]) manager.Pacing().OnKey(e.key, true);
          if (e.key > 0 && e.key < vk::Count) held[static_cast<size_t>(e.key)] = true;
          break;
        case PlatformEvent::KeyUp:
          if (e.key > 0 && e.key < vk::Count) held[static_cast<size_t>(e.key)] = false;
          manager.Pacing().OnKey(e.key, false);
          break;
        default:
          break;
      }
    }
    if (o.frames >= 0 && static_cast<int64_t>(manager.FrameCount()) >= o.frames) PostCloseRequest();
    if (CloseRequested()) {
      // Nobody may wait for the main thread once it stops serving: the game thread's
      // pending request comes back "cancelled", it sees the quit flag between frames
      // and ends by itself.
      quit.store(true);
      queue.Cancel();
      break;
    }
    queue.WaitAndServe(4);
  }
  game.join();
  return 0;
}
// System.ini, the back end and the screen mode, then the surface layer. The palette
// picture is taken when the project has one.
bool InitGraphics(const PlayerOptions& o, int& showFps, VideoMode& chosen) {
  cEnvSettings env;
  const EnvKeyTable keys = DefaultEnvKeys();
  if (auto ini = ResolveProjectPath(o.projectDir, "System.ini")) LoadSystemIni(*ini, env, keys);
  else LoadSystemIni(fs::path(o.projectDir) / "System.ini", env, keys);
  // English=1 gives the ranking screens and the name entry their English texts.
  SetEnglishTexts(env.nEnglish == 1);
  // The command line outranks the project's own choice of window or full screen.
  if (o.fullscreen) env.nWindowMode = 0;
  else if (o.window && env.nWindowMode == 0) env.nWindowMode = 1;
  // There is no drawing-mode dialog: "ask" (2 or more) takes the mode Boot.dat remembers,
  // Direct3D when there is none. A negative value counts as on.
  if (env.nDirect3D >= 2) {
    cBootData boot;
    boot.Load(UserDataDir(o.projectDir));
    env.nDirect3D = boot.m_nMode == 1 ? 1 : 0;
  }
  const bool direct3D = env.nDirect3D != 0;
  VideoModeInputs in;
  in.direct3D = direct3D;
  cEnvSettings tried = env;
  VideoMode mode = ChooseVideoMode(tried, in);
  if (!mode.ok) {
    ErrorBox(mode.error);
    return false;
  }
  DDINITPARAMS p;
  p.nBackEnd = direct3D ? DD_BACKEND_DIRECT3D : DD_BACKEND_DIRECTDRAW;
  p.nBpp = mode.bpp;
  p.bVSync = mode.vsync;
  p.bWindowMode = mode.windowMode;
  p.szProjectDir = o.projectDir;
  p.szTextureAdvice =
      "テクスチャの作成に失敗しました！\nビデオカードの性能が十分ではないかもしれません。\nSystem.iniファイルで「Direct3D=0」に変更してDirect3Dを無効にすれば改善される可能性があります。";
  AttachSystemImages(p);
  bool ok = DDInit(p);
  if (!ok && direct3D) {
    cEnvSettings dd = env;
    in.direct3D = false;
    mode = ChooseVideoMode(dd, in);
    p.nBackEnd = DD_BACKEND_DIRECTDRAW;
    p.nBpp = mode.bpp;
    p.bVSync = mode.vsync;
    ok = mode.ok && DDInit(p);
  }
  if (!ok) {
    DebugLog("DDInit失敗");
    ErrorBox("画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！");
    return false;
  }
  if (ResolveProjectPath(o.projectDir, "bmp\\plt\\Palette.bmp")) {
    if (!DDLoadPaletteFromFile(DDGetCommonPalette(), "bmp\\plt\\Palette.bmp")) DebugLog("DDLoadPaletteFromFile失敗");
    if (!SetTrans("bmp\\plt\\Palette.bmp")) DebugLog("DDSetTransmit失敗");
  }
  DDClear(DDGetBackBuffer(), 0);
  // The three fonts in the face the system data names, or the player's font file
  // (--font, else the Font setting of user_data/vessorin.ini).
  GameFontSetup fonts;
  fonts.nFaceIndex = SystemData().m_nFontFace;
  fonts.bCenter16 = SystemData().m_nCenter16;
  fonts.nCacheSetting = DDIsDirect3D() ? env.nD3DFontCache : env.nDDFontCache;
  fonts.lpSkin = &SystemSurface(SI_WINDOW);
  fonts.lpSymbol = &SystemSurface(SI_SYMBOL);
  fonts.fontFile = o.fontFile.empty() ? LoadPlayerConfig(o.projectDir, false).fontFile : o.fontFile;
  if (!InitGameFonts(fonts) && CloseRequested()) return false;
  showFps = env.nShowFps;
  chosen = mode;
  return true;
}
}  // namespace

const char* const kHowToStartText =
    "No game folder was given.\n\n"
    "Vessorin Player plays a game's folder (the one holding System.ini, data and bmp). "
    "Start it with the folder's name, for example:\n\n"
    "    vessorin ~/Games/MyGame\n\n"
    "in a terminal (vessorin --help lists the options).";

int ExplainHowToStart() {
  if (!DisplayAvailable()) return -1;
  std::printf("%s\n", kHowToStartText);
  if (std::unique_ptr<IPlatform> platform = CreateSdlPlatform()) platform->ShowMessage(kHowToStartText, "Vessorin Player");
  return 0;
}

void SetHeadlessStartHook(std::function<void(cHeadlessPlatform&)> hook) { g_HeadlessStartHook = std::move(hook); }

int RunPlayer(const PlayerOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.projectDir, ec)) {
    std::fprintf(stderr, "vessorin: project folder not found: %s\n", o.projectDir.c_str());
    return 2;
  }
  // The player's files, and the one copy per project that may write them. A headless run
  // shows nothing and keeps nothing of the player's, so it neither takes nor respects the
  // lock: replay checks, tools and tests run side by side with a game being played.
  // The copy that finds the game running leaves before it touches anything of the first,
  // the report included.
  std::string userDataNote;
  const fs::path userData = ChooseUserDataDir(o.projectDir, o.userData, &userDataNote);
  SetUserDataDir(userData);
  struct sForgetUserData {
    ~sForgetUserData() { SetUserDataDir({}); }
  } forgetUserData;
  WindowOptions wo;
  wo.fullscreen = o.fullscreen;
  {
    // The command line adds to the player's settings (vessorin.ini's [Window]).
    const PlayerConfig settings = LoadPlayerConfig(o.projectDir, false);
    wo.integerScale = o.integerScale || settings.integerScale;
    wo.smooth = o.smooth || settings.smooth;
  }
  std::unique_ptr<IPlatform> platform;
  bool headless = o.headless || !DisplayAvailable();
  // Nobody could press a key: the screen would wait for ever.
  if (o.configureKeys && headless && o.frames < 0) {
    std::fprintf(stderr, "vessorin: --configure-keys needs a window (no display is reachable)\n");
    return 2;
  }
  cInstanceLock lock;
  if (!headless) {
    platform = CreateSdlPlatform();
    bool busy = false;
    if (!lock.Acquire(userData, busy) && busy) {
      if (platform) platform->ShowMessage(kSecondCopyText, kSecondCopyCaption);
      std::fprintf(stderr, "vessorin: this game is already running\n");
      return 1;
    }
  }
  if (!InitReport(o.projectDir)) {
    std::fprintf(stderr, "vessorin: cannot create %s in %s\n", kReportFileName, o.projectDir.c_str());
    return 2;
  }
  SetDebugLog(false);
  WriteReport("App : ver %s", kAppVersion);
  ReportSystem();

  if (!userDataNote.empty()) WriteReportText(userDataNote);
  // vessorin.ini is read in several places at start-up; its problems are noted once, here.
  LoadPlayerConfig(o.projectDir, true);
  if (!headless) {
    if (platform && !platform->OpenWindow(wo)) platform.reset();
    if (!platform) {
      std::fprintf(stderr, "vessorin: no window could be opened; running headless\n");
      WriteReport("no window could be opened; running headless");
      headless = true;
    }
  }
  if (headless) {
    platform = std::make_unique<cHeadlessPlatform>();
    platform->OpenWindow(wo);
  }
  SetCurrentPlatform(platform.get());
  // A close asked for by an earlier run in this process (a test's) must not end this one.
  ResetCloseRequest();
  GameRandom().Seed(o.seed);
  if (!LoadProjectData(o.projectDir, platform.get())) {
    std::fprintf(stderr, "vessorin: the project's data cannot be loaded (see %s)\n", kReportFileName);
    platform->CloseWindow();
    SetCurrentPlatform(nullptr);
    return 1;
  }
  int showFps = 0;
  VideoMode videoMode;
  if (!InitGraphics(o, showFps, videoMode)) {
    platform->CloseWindow();
    SetCurrentPlatform(nullptr);
    return 1;
  }
  if (!headless) {
    if (!videoMode.windowMode) platform->SetFullscreen(true);
    else if (!platform->IsFullscreen()) RestoreWindowPlacement(*platform, o.projectDir, videoMode.resizable);
  }
  cSurfaceVideoOutput surfaces;
  std::set<int64_t> shotFrames(o.screenshotAt.begin(), o.screenshotAt.end());
  cScreenshotVideoOutput video(surfaces, shotFrames, o.screenshotDir.empty() ? userData : fs::path(o.screenshotDir),
                               userData);
  ReportDisplay(!platform->IsFullscreen(), DDGetBpp(), platform->VideoDriverName(),
                DDIsDirect3D() ? "Direct3D" : "DirectDraw");
  cMainThreadQueue queue(headless);
  int rc = 0;
  {
    OptionData().Load(userData);
    // Without the tone's table the 8-bit translucent effects draw their pictures
    // plainly; play goes on.
    StartColourTone(o.projectDir);
    cGameSoundRun sound(*platform, o, headless);
    cSceneManager manager(*platform, video, queue);
    manager.m_nFrameRate = FRAME_RATE;
    manager.m_nFadeSpeed = 10;
    manager.m_nShowFps = showFps;
    InitInput(GameInput(), o.projectDir);
    {
      const PlayerConfig settings = LoadPlayerConfig(o.projectDir, false);
      GameInput().pads = settings.pad;
      manager.Pacing().SetSettings(settings.pacing);
    }
    ConnectPlayerInput(manager, *platform);
    SetGameProject(o.projectDir, headless);
    SetSaveFolder(userData);
    // The menus' sounds go to the run's sound system.
    SetSystemSoundPlayer([](int n) {
      if (cSoundSystem* s = GameSound()) s->PlaySound(n);
    });
    RegisterGameScenes(manager);
    // A stage given on the command line is played at once; after the run its state is
    // dumped and hashed (the headless harness). Otherwise the game starts on its title,
    // and a script, when given, is player 1's input frame by frame from there.
    bool stageRun = !o.playFile.empty();
    // A stage named on the command line that the project does not have: in a window the
    // game goes on to its title; a headless run, which exists to play that stage, ends.
    if (stageRun && !headless && !IsReplayPlayFile(o.playFile) && ResolveDirectPlayPath(o.projectDir, o.playFile).empty()) {
      WriteReport("「%s」の読み込みに失敗しました！", o.playFile.c_str());
      stageRun = false;
    }
    auto script = std::make_shared<cInputScript>();
    std::string error;
    bool ready = true;
    if (stageRun) {
      // Headless also when no display exists: a replay then plays once instead of looping.
      PlayerOptions run = o;
      run.headless = headless;
      ready = BeginStageRun(manager, run);
    } else if (o.configureKeys) {
      SetKeySettingsOnly(true);
      manager.m_nScene = manager.m_nNextScene = SCENE_OPTION;
    } else {
      manager.m_nScene = manager.m_nNextScene = SCENE_TITLE;
      if (!o.inputScript.empty()) {
        if (!script->Load(o.inputScript, error)) {
          std::fprintf(stderr, "vessorin: %s\n", error.c_str());
          ready = false;
        } else {
          IPlatform* p = platform.get();
          auto typing = std::make_shared<cScriptTyping>();
          manager.SetInputPoller([&manager, p, script, typing] {
            cInput& in = PlayerInput(0);
            const int64_t frame = static_cast<int64_t>(manager.FrameCount());
            typing->Apply(*script, frame, p);
            PollInput(in, GameInput().config, *p, &GameInput().pads);
            script->At(frame, in.m_nDirBits, in.m_nButtonBits);
            in.m_nDirNum = DirNumFromBits(in.m_nDirBits);
          });
        }
      }
    }
    if (!ready) {
      rc = 1;
    } else {
      rc = headless ? RunHeadless(*platform, manager, o, sound) : RunWindowed(*platform, manager, queue, o, video);
      if (rc == 0 && (stageRun || !o.dumpState.empty() || headless)) rc = EndStageRun(manager, o, stageRun);
      if (!sound.Finish() && rc == 0) rc = 1;
    }
  }
  SetSystemSoundPlayer(nullptr);
  StopColourTone();
  SetKeySettingsOnly(false);
  if (!headless && videoMode.windowMode) RememberWindowPlacement(*platform, o.projectDir);
  ReleaseGameFonts();
  DDRelease();
  platform->CloseWindow();
  SetCurrentPlatform(nullptr);
  return rc;
}
