// vessorin-tool make-demo DIR: a small playable project made entirely by our own writers:
// System.ini; the project's data as the project builder writes it (system data, the ten
// databases, the common palette, the world map and the demo's stages, with the same data
// in "default\"); the palette picture and every system image, drawn by code. Beside them
// go the effects, the tune and the title music (WAV, MIDI and Ogg files made by code),
// demo.txt (the project path of the first stage, which scripts/play.sh plays directly),
// demo-input.txt (the input the headless run plays) and finish-input.txt (input that
// plays the last stage to its goal).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/file_util.h"
#include "data/paths.h"
#include "graphics/bmp.h"
#include "authoring/demo_art.h"
#include "authoring/demo_sound.h"
#include "graphics/system_images.h"
#include "authoring/demo_stages.h"
#include "authoring/project_builder.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

bool WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  return WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool WritePicture(const fs::path& root, const std::string& sjisPath, const sDemoPicture& pic) {
  auto file = ResolveProjectPathForWrite(root, sjisPath);
  if (!file) return false;
  return WriteBytes(*file, EncodeBmp8(pic.width, pic.height, DemoPalette(), pic.px));
}

// The picture drawn for a system-image file; a transparent placeholder for the pictures
// the demo does not show.
sDemoPicture PictureFor(const std::string& name) {
  if (name == "bmp\\Block.bmp") return DemoBlockSheet();
  if (name == "bmp\\Character1.bmp") return DemoHeroSheet();
  if (name == "bmp\\Character2.bmp") return DemoEnemySheet();
  if (name == "bmp\\Character3.bmp") return DemoLiftSheet();
  if (name == "bmp\\Item.bmp") return DemoItemSheet();
  if (name == "bmp\\Shot.bmp") return DemoShotSheet();
  if (name == "bmp\\StatusWindow.bmp") return DemoStatusPicture();
  if (name == "bmp\\Window.bmp") return DemoWindowSkin();
  if (name == "bmp\\plt\\Palette.bmp") return DemoPalettePicture();
  if (name == "bmp\\Title.bmp") return DemoTitlePicture();
  if (name == "bmp\\Accessory.bmp") return DemoAccessoryPicture();
  if (name == "bmp\\WorldMapChip.bmp") return DemoWorldChips();
  if (name == "bmp\\WorldEvent.bmp") return DemoWorldEvents();
  if (name == "bmp\\WorldBack.bmp") return DemoPlaceholder(640, 480);
  if (name.rfind("bmp\\Character", 0) == 0) return DemoPlaceholder(32, 480);
  if (name.find(".bmp") != std::string::npos && name.find('\\') == std::string::npos) return DemoBackground();
  return DemoPlaceholder(64, 64);
}

int RunMakeDemo(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "make-demo: cannot create %s\n", root.string().c_str());
    return 1;
  }
  bool ok = true;
  {
    std::ofstream ini(root / "System.ini", std::ios::binary | std::ios::trunc);
    ini << "Direct3D=0\r\nWindowMode=1\r\nShowFps=0\r\nExit\r\n";
    ok = ok && static_cast<bool>(ini);
  }
  // The builder makes the project folders before any file, so the pictures below find
  // their folders even when a data file could not be written.
  std::string failed;
  if (!DemoProject().Write(root, true, &failed)) {
    std::fprintf(stderr, "make-demo: cannot write %s\n", failed.c_str());
    ok = false;
  }
  // Every system image with a file, each once.
  std::vector<std::string> done;
  for (const SURFACEDESC& d : SystemImageDescs()) {
    if (d.szFileName.empty() || d.szFileName == "E") continue;
    bool seen = false;
    for (const std::string& n : done) seen = seen || n == d.szFileName;
    if (seen) continue;
    done.push_back(d.szFileName);
    if (!WritePicture(root, d.szFileName, PictureFor(d.szFileName))) {
      std::fprintf(stderr, "make-demo: cannot write %s\n", d.szFileName.c_str());
      ok = false;
    }
  }
  // The effects and the tune, made by code.
  auto writeMedia = [&](const std::string& sjisPath, const std::string& bytes) {
    auto file = ResolveProjectPathForWrite(root, sjisPath);
    if (!file || !WriteFileAtomically(*file, bytes)) {
      std::fprintf(stderr, "make-demo: cannot write %s\n", sjisPath.c_str());
      ok = false;
    }
  };
  for (int k = 0; k < DEMO_SOUND_COUNT; ++k) writeMedia(DemoSoundPath(k), DemoSoundBytes(k));
  writeMedia(kDemoTunePath, DemoTuneBytes());
  writeMedia(kDemoTitleMusicPath, DemoTitleOggBytes());
  const std::string first = DemoStagePath(0) + "\n";
  ok = WriteBytes(root / "demo.txt", std::vector<uint8_t>(first.begin(), first.end())) && ok;
  const std::string script = DemoInputScript();
  const std::string story = DemoStoryInputScript();
  ok = WriteBytes(root / "demo-story-input.txt", std::vector<uint8_t>(story.begin(), story.end())) && ok;
  ok = WriteBytes(root / "demo-input.txt", std::vector<uint8_t>(script.begin(), script.end())) && ok;
  const std::string finish = DemoFinishInputScript();
  ok = WriteBytes(root / "finish-input.txt", std::vector<uint8_t>(finish.begin(), finish.end())) && ok;
  if (!ok) {
    std::fprintf(stderr, "make-demo: the project in %s is incomplete\n", root.string().c_str());
    return 1;
  }
  std::printf("demo project written to %s\n", root.string().c_str());
  return 0;
}

std::function<int()> SetUpMakeDemo(CLI::App& cmd) {
  auto dir = std::make_shared<std::string>();
  cmd.add_option("DIR", *dir, "the project folder to write (created when missing)")->required();
  return [dir] { return RunMakeDemo(*dir); };
}

const bool kReg = RegisterToolCommand("make-demo", "write the bundled demo game's project into DIR", SetUpMakeDemo);

}  // namespace
