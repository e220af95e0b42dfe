#include "scenes/stage_pictures.h"

#include <algorithm>

#include "base/report.h"
#include "base/text_codec.h"
#include "data/database.h"
#include "data/paths.h"

namespace {
constexpr int kTypePicture = 32, kItemTypePicture = 17;

bool IsPictureCmd(const cFlowCmd& c) {
  return (c.m_nFamily == 0 && c.m_nType == kTypePicture) || (c.m_nFamily == 1 && c.m_nType == kItemTypePicture);
}
}  // namespace

cStagePictures& StagePictures() {
  static cStagePictures pictures;
  return pictures;
}

cStagePictures::~cStagePictures() { Clear(); }

void cStagePictures::Clear() {
  for (auto* cache : {&m_Pictures, &m_EffectPics, &m_CharaBmps, &m_SwordPics}) {
    for (auto& [n, s] : *cache)
      if (s) DDReleaseSurface(s.get());
    cache->clear();
  }
}

void cStagePictures::Begin(const sStageScripts* scripts, std::string projectDir, bool missingAllowed) {
  Clear();
  m_nLoads = 0;
  m_nUnprepared = 0;
  m_PendingFailures.clear();
  m_Dir = projectDir.empty() ? std::string(".") : std::move(projectDir);
  m_bMissingAllowed = missingAllowed;
  m_bDecoding = true;
  // Every effect's bitmap, as the stage's resources are made.
  for (size_t n = 1; n < Database().m_Effects.size(); ++n) Effect(static_cast<int>(n));
  // Dedicated bitmaps and sword pictures likewise: a character or a sword may take any
  // of them later by a command.
  for (size_t n = 0; n < Database().m_CharaBmps.size(); ++n) {
    // One failure is reported once: the flipped copy is made only of a picture that loaded.
    if (CharaBmp(static_cast<int>(n), nullptr, 0)) CharaBmp(static_cast<int>(n), nullptr, 1);
  }
  for (size_t n = 0; n < Database().m_SwordTypes.size(); ++n) {
    if (Sword(static_cast<int>(n), 0) || Database().m_SwordTypes[n].m_BmpLeft.empty()) Sword(static_cast<int>(n), 1);
  }
  if (scripts) {
    // The picture number is the command's own: an arrange rule may move, scale or
    // rename a picture, never change which one it is, so the numbers written in the
    // stage are all there is to decode.
    auto scan = [&](const std::vector<cFlowCmd>& cmds) {
      for (const cFlowCmd& c : cmds)
        if (IsPictureCmd(c) && !c.m_Params.empty() && c.m_Params[0] > 0) Get(c.m_Params[0]);
    };
    auto scanFlows = [&](const std::vector<std::vector<cFlow>>& defs) {
      for (const auto& flows : defs)
        for (const cFlow& f : flows) scan(f.m_Cmds);
    };
    scanFlows(scripts->charaFlows);
    for (const auto& cmds : scripts->itemCmds) scan(cmds);
    for (const auto& cmds : scripts->paletteItemCmds) scan(cmds);
    // Characters summoned from a palette and items taken from one run these.
    for (const sPaletteDefs& pal : scripts->palettes) {
      scanFlows(pal.charaFlows);
      for (const auto& cmds : pal.itemCmds) scan(cmds);
    }
  }
  m_bDecoding = false;
}

DDSURFACEDATA* cStagePictures::Get(int number) {
  const auto& list = Database().m_Pictures;
  if (number < 1 || static_cast<size_t>(number) >= list.size()) return nullptr;
  DDSURFACEDATA* sd = Load(m_Pictures, number, list[static_cast<size_t>(number)].m_File, "", " 読み込み失敗！");
  // A command's picture that could not be read is told of when a command first shows
  // it, as it would be if it were read then: a stage whose commands never show a broken
  // picture plays on.
  if (!sd && !m_bDecoding) {
    auto it = m_PendingFailures.find(number);
    if (it != m_PendingFailures.end()) {
      ErrorBox(it->second);
      PostCloseRequest();
      m_PendingFailures.erase(it);
    }
  }
  return sd;
}

DDSURFACEDATA* cStagePictures::Effect(int number) {
  const auto& list = Database().m_Effects;
  if (number < 1 || static_cast<size_t>(number) >= list.size()) return nullptr;
  return Load(m_EffectPics, number, list[static_cast<size_t>(number)].m_Bmp, "エフェクト ", " 読み込み失敗！");
}

DDSURFACEDATA* cStagePictures::CharaBmp(int number, int* cellDots, int facing) {
  const auto& list = Database().m_CharaBmps;
  if (number < 0 || static_cast<size_t>(number) >= list.size()) return nullptr;
  const cCharaBmpRecord& rec = list[static_cast<size_t>(number)];
  // A cell side the picture cannot hold is no cell at all.
  const int cell = std::clamp(rec.CellDots(), 0, 4096);
  if (cellDots) *cellDots = cell;
  const int right = facing == 1 ? 1 : 0;
  return Load(m_CharaBmps, number * 2 + right, rec.m_File, "専用bmp ", " 読み込み失敗！", right ? std::max(1, cell) : 0);
}

DDSURFACEDATA* cStagePictures::Sword(int type, int facing) {
  const auto& list = Database().m_SwordTypes;
  if (type < 0 || static_cast<size_t>(type) >= list.size()) return nullptr;
  const cSwordTypeRecord& rec = list[static_cast<size_t>(type)];
  return Load(m_SwordPics, type * 2 + (facing == 1 ? 1 : 0), facing == 1 ? rec.m_BmpRight : rec.m_BmpLeft, "ソード ",
              " 読み込み失敗！");
}

DDSURFACEDATA* cStagePictures::Load(std::map<int, std::unique_ptr<DDSURFACEDATA>>& cache, int number,
                                    const std::string& file, const char* prefix, const char* suffix,
                                    int mirrorWidth) {
  auto it = cache.find(number);
  if (it != cache.end()) return it->second.get();
  if (!m_bDecoding) {
    // Reading a file in the middle of play would stall the frame it falls in.
    ++m_nUnprepared;
    return nullptr;
  }
  std::unique_ptr<DDSURFACEDATA>& slot = cache[number];
  if (file.empty() || !DDIsInitialised()) return nullptr;
  auto fail = [&] {
    const std::string text = prefix + SjisToUtf8(file) + suffix;
    if (&cache == &m_Pictures) {
      m_PendingFailures[number] = text;
      return;
    }
    ErrorBox(text);
    PostCloseRequest();
  };
  // A path that leaves the project folder is never opened.
  if (!ResolveProjectPath(m_Dir, file)) {
    WriteReportText("picture not in the project: " + SjisToUtf8(file));
    if (!m_bMissingAllowed) fail();
    return nullptr;
  }
  auto sd = std::make_unique<DDSURFACEDATA>();
  ++m_nLoads;
  if (DDCreateSurfaceFromFile(sd.get(), file, 1, DDGetBpp(), MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, nullptr, 1,
                              mirrorWidth) != 0) {
    fail();
    return nullptr;
  }
  slot = std::move(sd);
  return slot.get();
}
