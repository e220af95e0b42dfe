// vessorin-tool kinds of the stage model: stage files and the common palette.
#include <cstring>

#include "data/project.h"
#include "base/text_codec.h"
#include "data/stage_file.h"
#include "authoring/stage_builder.h"
#include "tool/file_kinds.h"

namespace {

// The extension is lower-cased first. For example, "A.STG4_003" gives ".stg4_003" and matches,
// while ".stg40" does not.
bool IsStageFileName(const std::filesystem::path& p) {
  // "*.stg4_*": the part after the underscore is free.
  std::string ext = p.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext.rfind(".stg4_", 0) == 0 || ext == ".stg4";
}

// Seeds for the fuzzers: small stages that reach every list and block kind.
std::vector<std::string> StageSeeds() {
  std::vector<std::string> seeds;
  {
    // A 12 × 8 stage with the bottom row filled, a player that moves right on a repeated key
    // press, an enemy with a variable condition and a conditioned shot flow, and an item with a
    // command flow.
    cStageBuilder b(12, 8);
    b.Name("シード").HitLevel(12);
    b.Fill(0, 7, 11, 7, 1);
    b.Player(1, 6).m_Flows.push_back(
        FlowOn(kTriggerAlways).Key(KeyPressed({kKeyRight})).KeyRepeat().Then(MoveCmd(kMoveRight, 30, 1)));
    cCharaDef& e = b.Chara(8, 6, EnemyDef(2));
    e.m_Conds.push_back(VarCond(2, 0, 0, 1));
    cEdShot shot;
    shot.m_nCount = 2;
    cFlowCmd c = ShotCmd(shot, 3);
    c.m_CondList.emplace();
    c.m_CondList->m_Conds.push_back(VarCond(1, 2, 4, 3));
    e.m_Flows.push_back(FlowOn(7).Id(2).When(VarCond(3, 1, 5, 0)).Then(c).Then(CodeCmd("$v1 = 2")));
    cItemDef& it = b.Item(5, 6, ItemDefOf(3));
    it.m_Cmds.push_back(ItemCmd(1, {0, 4}));
    it.m_Cmds[0].m_Flows.push_back(FlowOn(0).Id(4).Then(WaitCmd(2)));
    b.VarName(0, "v");
    seeds.push_back(b.Bytes());
  }
  {
    // No player, an old-looking hit level and an empty background list.
    cStageBuilder b(3, 3);
    b.HitLevel(0);
    b.Chara(1, 1, EnemyDef(1));
    // Built first, then edited directly, so the saved bytes carry states the builder's usual
    // output does not.
    cStage s = b.Build();
    // This produces the empty background list.
    s.m_Backgrounds.clear();
    s.m_VarNames.resize(2);
    seeds.push_back(s.SaveBytes());
  }
  return seeds;
}

bool RegisterStageKinds() {
  {
    cFileKind k;
    k.name = "stage";
    k.make = [] { return std::make_unique<cStage>(); };
    k.detect = IsStageFileName;
    k.loadFailFormat = "ステージファイル %s の読み込みに失敗しました！";
    // The game's own checks: the end marker of version 174 and later files.
    k.load = [](cDataRecord& rec, const std::filesystem::path& file, cLoadStatus& st, std::string& message) {
      cStageLoadOptions o;
      o.requirePlayer = false;  // a tool shows stages without a player too
      cStageLoad r = LoadStageFile(file, Utf8ToSjis(file.string()), static_cast<cStage&>(rec), o);
      // Only an unreadable result with exactly this detail counts as not opened. Other unreadable
      // results still report opened.
      st.opened = r.result != cStageLoad::kUnreadable || r.detail != "the file cannot be opened";
      st.ok = r.ok();
      st.version = r.version;
      // st.message gets the detail, while the caller's message gets the short text.
      st.message = r.detail;
      message = r.message;
      return r.ok();
    };
    k.summary = [](cDataRecord& rec, Json& out) {
      auto& s = static_cast<cStage&>(rec);
      out["name"] = SjisJson(s.m_Header.m_Name);
      out["map_size"] = std::to_string(s.m_Header.m_nMapWidth) + " x " + std::to_string(s.m_Header.m_nMapHeight);
      out["hit_check_level"] = s.m_Header.m_nHitCheckLevel;
      // The sub-step count is derived from the stored level by HitCheckFromLevel.
      out["sub_steps"] = HitCheckFromLevel(s.m_Header.m_nHitCheckLevel).subSteps;
      out["blocks"] = s.m_Blocks.size();
      out["charas"] = s.m_Charas.size();
      out["items"] = s.m_Items.size();
      size_t flows = 0;
      // Only character flows are counted; item command flows are not included.
      for (const cCharaDef& c : s.m_Charas) flows += c.m_Flows.size();
      out["flows"] = flows;
      out["palette"] = std::to_string(s.m_BlockPalette.size()) + " blocks, " + std::to_string(s.m_CharaPalette.size()) +
                       " charas, " + std::to_string(s.m_ItemPalette.size()) + " items";
      out["backgrounds"] = s.m_Backgrounds.size();
      out["var_names"] = s.m_VarNames.size();
      // A negative index means no player is placed, and the summary then gives the game's refusal
      // text.
      int p = s.FindPlayer();
      out["player"] = p < 0 ? std::string("none placed (主人公が配置されていないのでプレイできません！)")
                            : "placed at " + std::to_string(s.m_Charas[static_cast<size_t>(p)].m_nX) + ", " +
                                  std::to_string(s.m_Charas[static_cast<size_t>(p)].m_nY) + " (character " +
                                  std::to_string(p) + ")";
    };
    k.fuzzTarget = "fuzz_stage";
    k.seeds = StageSeeds;
    RegisterFileKind(std::move(k));
  }
  {
    cFileKind k;
    k.name = "common-palette";
    k.make = [] { return std::make_unique<cCommonPalette>(); };
    k.detect = [](const std::filesystem::path& p) {
      std::string ext = p.extension().string();
      // FileNameIs matches the full name; otherwise the ".cplt4" extension test is case-sensitive.
      return FileNameIs(p, "CommonPalette.cplt4") || ext == ".cplt4";
    };
    k.summary = [](cDataRecord& rec, Json& out) {
      auto& p = static_cast<cCommonPalette&>(rec);
      out["blocks"] = p.m_Blocks.size();
      out["charas"] = p.m_Charas.size();
      out["items"] = p.m_Items.size();
    };
    k.fuzzTarget = "fuzz_common_palette";
    k.seeds = [] {
      // One block, one enemy with a left-moving flow, and one item with a command.
      cCommonPalette p;
      p.m_Blocks.push_back(BlockDefOf(4));
      cCharaDef c = EnemyDef(2);
      c.m_Flows.push_back(FlowOn(0).Then(MoveCmd(kMoveLeft, 10, 5)));
      p.m_Charas.push_back(c);
      cItemDef i = ItemDefOf(1);
      i.m_Cmds.push_back(ItemCmd(7, {1, 2}));
      p.m_Items.push_back(i);
      return std::vector<std::string>{p.SaveBytes()};
    };
    RegisterFileKind(std::move(k));
  }
  // Always true: RegisterFileKind's results are not checked.
  return true;
}

const bool kStageKinds = RegisterStageKinds();

}  // namespace
