#include "scenes/stage_pictures.h"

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
  for (auto* cache : {&m_Pictures, &m_EffectPics}) {
    for (auto& [n, s] : *cache)
      if (s) DDReleaseSurface(s.get());
    cache->clear();
  }
}

void cStagePictures::Begin(const sStageScripts* scripts, std::string projectDir, bool missingAllowed) {
  Clear();
  m_nLoads = 0;
  m_Dir = projectDir.empty() ? std::string(".") : std::move(projectDir);
  m_bMissingAllowed = missingAllowed;
  // Every effect's bitmap, as the stage's resources are made.
  for (size_t n = 1; n < Database().m_Effects.size(); ++n) Effect(static_cast<int>(n));
  if (!scripts) return;
  auto scan = [&](const std::vector<cFlowCmd>& cmds) {
    for (const cFlowCmd& c : cmds)
      if (IsPictureCmd(c) && !c.m_Params.empty() && c.m_Params[0] > 0) Get(c.m_Params[0]);
  };
  for (const auto& flows : scripts->charaFlows)
    for (const cFlow& f : flows) scan(f.m_Cmds);
  for (const auto& cmds : scripts->itemCmds) scan(cmds);
  for (const auto& cmds : scripts->paletteItemCmds) scan(cmds);
}

DDSURFACEDATA* cStagePictures::Get(int number) {
  const auto& list = Database().m_Pictures;
  if (number < 1 || static_cast<size_t>(number) >= list.size()) return nullptr;
  return Load(m_Pictures, number, list[static_cast<size_t>(number)].m_File, " 読み込み失敗！");
}

DDSURFACEDATA* cStagePictures::Effect(int number) {
  const auto& list = Database().m_Effects;
  if (number < 1 || static_cast<size_t>(number) >= list.size()) return nullptr;
  return Load(m_EffectPics, number, list[static_cast<size_t>(number)].m_Bmp, "");
}

DDSURFACEDATA* cStagePictures::Load(std::map<int, std::unique_ptr<DDSURFACEDATA>>& cache, int number,
                                    const std::string& file, const char* failure) {
  auto it = cache.find(number);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<DDSURFACEDATA>& slot = cache[number];
  if (file.empty() || !DDIsInitialised()) return nullptr;
  // Effects name their failure before the file, pictures after it.
  auto fail = [&] {
    ErrorBox(*failure ? SjisToUtf8(file) + failure : "エフェクト " + SjisToUtf8(file) + " 読み込み失敗！");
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
  if (DDCreateSurfaceFromFile(sd.get(), file, 1, DDGetBpp(), MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, nullptr, 1) != 0) {
    fail();
    return nullptr;
  }
  slot = std::move(sd);
  return slot.get();
}
