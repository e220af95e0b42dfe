#include "authoring/project_builder.h"
#include "app/first_run.h"

#include <gtest/gtest.h>

#include "data/paths.h"
#include "data/project.h"
#include "base/text_codec.h"
#include "authoring/stage_builder.h"
#include "test_support.h"

using testing_support::ScratchDir;

TEST(ProjectBuilder, WritesAProjectTheGameReadsBack) {
  ScratchDir dir;
  cProjectBuilder p;
  p.System().m_Title = Utf8ToSjis("テストのゲーム");
  const int coin = p.AddSound("コイン", "wave\\coin.wav");
  p.AddBgm("stage", "bgm\\stage.mid");
  p.CommonPalette().m_Charas.resize(3);
  p.CommonPalette().m_Charas[2] = EnemyDef(5);
  cStageBuilder b(20, 10);
  b.Fill(0, 9, 19, 9, 1);
  b.Player(1, 8);
  cItemDef good = ItemDefOf(2);
  good.m_nPickupSound = static_cast<int16_t>(coin);
  b.Item(4, 8, good);
  cItemDef bad = ItemDefOf(2);
  // This sound index is beyond the project's sound list, so the limit check must clear it on load.
  bad.m_nPickupSound = 99;  // no such sound in this project
  b.Item(5, 8, bad);
  p.Stage("data\\stg4\\s.stg4_000", b);
  std::string failed;
  // failed receives the name of any file that could not be written, which shows in the message if
  // this assertion fails.
  ASSERT_TRUE(p.Write(dir.path(), true, &failed)) << failed;

  // Every file is there, in both data\ and default\, and reads as written.
  cSystemData sys;
  ASSERT_TRUE(sys.LoadFile(dir / "data/System.dat"));
  EXPECT_EQ(SjisToUtf8(sys.m_Title), "テストのゲーム");
  EXPECT_EQ(dir.Read("data/System.dat"), p.System().SaveBytes());
  EXPECT_EQ(dir.Read("default/System.dat"), dir.Read("data/System.dat"));
  EXPECT_EQ(dir.Read("default/database/Sound.dat"), dir.Read("data/database/Sound.dat"));
  cDatabase db;
  ASSERT_TRUE(db.Load(dir.path()));
  ASSERT_EQ(db.m_Sounds.size(), p.Database().m_Sounds.size());
  EXPECT_EQ(SjisToUtf8(db.m_Sounds[static_cast<size_t>(coin)].m_File), "wave\\coin.wav");
  EXPECT_EQ(db.m_Bgms.size(), p.Database().m_Bgms.size());
  cCommonPalette palette;
  ASSERT_TRUE(palette.LoadFile(dir / "data/CommonPalette.cplt4"));
  ASSERT_EQ(palette.m_Charas.size(), 3u);
  EXPECT_EQ(palette.m_Charas[2].m_nGraphic, 5);
  cWorldMap map;
  EXPECT_TRUE(map.LoadFile(dir / "data/WorldMap.dat"));
  EXPECT_TRUE(EnsureDataFolder(dir.path(), nullptr));

  // The stage, loaded for play, is checked against this project's lists.
  const cDefLimits limits = p.Limits();
  cStageLoadOptions o;
  o.limits = &limits;
  cStage s;
  cStageLoad r = LoadStageFile(dir / "data/stg4/s.stg4_000", "data\\stg4\\s.stg4_000", s, o);
  ASSERT_TRUE(r.ok()) << r.detail;
  ASSERT_EQ(s.m_Items.size(), 2u);
  EXPECT_EQ(s.m_Items[0].m_nPickupSound, coin);
  // The known sound index survives the load, while the out-of-range 99 is set to 0 by the limits.
  EXPECT_EQ(s.m_Items[1].m_nPickupSound, 0);
  // The one filled row runs from x 0 to 19, so it gives 20 blocks.
  EXPECT_EQ(s.m_Blocks.size(), 20u);
}

TEST(ProjectBuilder, AFileThatCannotBeWrittenIsNamed) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "data/System.dat");  // a folder in the way
  cProjectBuilder p;
  std::string failed;
  EXPECT_FALSE(p.Write(dir.path(), false, &failed));
  // The failure is named as a project path with backslashes, not as a path on this system.
  EXPECT_EQ(failed, "data\\System.dat");
}

TEST(ProjectBuilder, StoryStagesAreNumberedAndTheDefaultsCopyHoldsThem) {
  testing_support::HeadlessEnv env;
  ScratchDir dir;
  cProjectBuilder p;
  auto stage = [](std::string_view name) {
    cStageBuilder b(8, 4);
    b.Name(name);
    b.Fill(0, 3, 7, 3, 1);
    b.Player(1, 2);
    return b;
  };
  cWorldStageRecord& first = p.StoryStage(3, 2, "data\\stg4\\いち.stg4_000", stage("いち"));
  // The first stage entry in the world map is numbered 1, and its name and path are taken from the
  // stage builder and the given file.
  EXPECT_EQ(first.m_nStageNumber, 1);
  EXPECT_EQ(SjisToUtf8(first.m_Name), "いち");
  EXPECT_EQ(SjisToUtf8(first.m_Path), "data\\stg4\\いち.stg4_000");
  // A wall in between takes no number; a second entry of one cell shares its event.
  cWorldStageRecord wall;
  wall.m_nKind = 2;
  p.WorldMap().EventCell(3, 2).m_Stages.push_back(wall);
  // The wall entry of kind 2 takes no number, so the next stage in the same cell becomes 2 and
  // shares that cell's event.
  EXPECT_EQ(p.StoryStage(3, 2, "data\\stg4\\に.stg4_000", stage("に")).m_nStageNumber, 2);
  EXPECT_EQ(p.StoryStage(5, 2, "data\\stg4\\さん.stg4_000", stage("さん")).m_nStageNumber, 3);
  p.Stage("loose.stg4_000", stage("そと"));  // outside "data\": never part of the defaults
  ASSERT_EQ(p.WorldMap().m_Events.size(), 2u);
  ASSERT_EQ(p.WorldMap().EventAt(3, 2)->m_Stages.size(), 3u);
  // Four stages are counted, including the loose one, even though only three are on the map.
  EXPECT_EQ(p.Stages().size(), 4u);
  p.WorldMap().SetChip(5, 2, 0);
  // Coordinates outside the map are ignored, for both a column past the edge and a negative one.
  p.WorldMap().SetChip(20, 2, 0);  // outside the map: nothing changes
  p.WorldMap().SetChip(-1, 0, 0);
  EXPECT_EQ(p.WorldMap().ChipAt(5, 2), 0);
  // The neighbouring cell is not touched by the SetChip at (5, 2).
  EXPECT_EQ(p.WorldMap().ChipAt(4, 2), 5);

  std::string failed;
  ASSERT_TRUE(p.Write(dir.path(), true, &failed)) << failed;
  EXPECT_EQ(dir.Read("default/stg4/さん.stg4_000"), dir.Read("data/stg4/さん.stg4_000"));
  EXPECT_FALSE(std::filesystem::exists(dir / "default/loose.stg4_000"));

  // A first run that copies "default\" finds every stage the world map names.
  std::filesystem::remove_all(dir / "data");
  env.platform().ScriptAnswers({true});
  ASSERT_TRUE(EnsureDataFolderAsking(dir.path(), &env.platform()));
  cWorldMap map;
  ASSERT_TRUE(map.LoadFile(dir / "data/WorldMap.dat"));
  int entries = 0;
  for (const cWorldEventRecord& e : map.m_Events)
    for (const cWorldStageRecord& s : e.m_Stages) {
      // Only kind-0 entries are stages, so the wall is skipped and exactly the three story stages
      // are counted.
      if (s.m_nKind != 0) continue;
      ++entries;
      std::string resolved;
      ASSERT_TRUE(FindNewestRevision(dir.path(), resolved, s.m_Path, kExtStage)) << SjisToUtf8(s.m_Path);
      // Only the _000 file exists for each stage, so the newest revision is the path the map
      // holds.
      EXPECT_EQ(resolved, s.m_Path);
      auto file = ResolveProjectPath(dir.path(), resolved);
      ASSERT_TRUE(file);
      cStage loaded;
      EXPECT_TRUE(LoadStageFile(*file, resolved, loaded).ok());
      EXPECT_EQ(loaded.m_Header.m_Name, s.m_Name);
    }
  EXPECT_EQ(entries, 3);
}
