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
  for (auto& [n, s] : m_Pictures)
    if (s) DDReleaseSurface(s.get());
  m_Pictures.clear();
}

void cStagePictures::Begin(const sStageScripts* scripts, std::string projectDir, bool missingAllowed) {
  Clear();
  m_nLoads = 0;
  m_Dir = projectDir.empty() ? std::string(".") : std::move(projectDir);
  m_bMissingAllowed = missingAllowed;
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
  auto it = m_Pictures.find(number);
  if (it != m_Pictures.end()) return it->second.get();
  std::unique_ptr<DDSURFACEDATA>& slot = m_Pictures[number];
  const auto& list = Database().m_Pictures;
  if (number < 1 || static_cast<size_t>(number) >= list.size() || !DDIsInitialised()) return nullptr;
  const std::string& file = list[static_cast<size_t>(number)].m_File;
  if (file.empty()) return nullptr;
  // A path that leaves the project folder is never opened.
  if (!ResolveProjectPath(m_Dir, file)) {
    WriteReportText("picture not in the project: " + SjisToUtf8(file));
    if (!m_bMissingAllowed) {
      ErrorBox(SjisToUtf8(file) + " 読み込み失敗！");
      PostCloseRequest();
    }
    return nullptr;
  }
  auto sd = std::make_unique<DDSURFACEDATA>();
  ++m_nLoads;
  if (DDCreateSurfaceFromFile(sd.get(), file, 1, DDGetBpp(), MEMORYTYPE_VIDEO, DTMEMORYTYPE_VIDEO_RT, nullptr, 1) != 0) {
    ErrorBox(SjisToUtf8(file) + " 読み込み失敗！");
    PostCloseRequest();
    return nullptr;
  }
  slot = std::move(sd);
  return slot.get();
}
