#include "data/project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

using testing_support::HeadlessEnv;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

TEST(ProjectFolders, CatalogueAndNames) {
  EXPECT_EQ(kCatalogue.size(), 48u);
  EXPECT_STREQ(CataloguePath(CAT_SYSTEM), "data\\System.dat");
  EXPECT_STREQ(CataloguePath(CAT_DB_BGM), "data\\database\\Bgm.dat");
  EXPECT_STREQ(CataloguePath(CAT_RANKING_FREE), "user_data\\free\\");
  EXPECT_STREQ(kCatalogue[47], "default\\System.dat");
  EXPECT_EQ(ChallengeStagePath(1), "data\\stg4\\c01-1.stg4");
  EXPECT_EQ(ChallengeStagePath(12), "data\\stg4\\c12-1.stg4");
}

TEST(ProjectFolders, CreatedOnceWhateverTheirCase) {
  ScratchDir root;
  fs::create_directories(root / "Data");
  CreateProjectFolders(root.path());
  for (const char* f : {"user_data/rpl4", "Data/stg4/old_ver", "Data/plt4", "bmp/hbt", "wave", "bgm"})
    EXPECT_TRUE(fs::is_directory(root / f)) << f;
  EXPECT_FALSE(fs::exists(root / "data"));
  CreateProjectFolders(root.path());  // a second start changes nothing
}

TEST(EnsureDataFolder, FirstRunCases) {
  {  // data present: no question, even without defaults
    HeadlessEnv env;
    ScratchDir root;
    fs::create_directories(root / "data");
    EXPECT_TRUE(EnsureDataFolder(root.path()));
    EXPECT_TRUE(env.platform().Messages().empty());
  }
  {  // neither folder: failure without a question
    HeadlessEnv env;
    ScratchDir root;
    EXPECT_FALSE(EnsureDataFolder(root.path()));
    EXPECT_TRUE(env.platform().Messages().empty());
  }
  {  // defaults, answered No
    HeadlessEnv env;
    ScratchDir root;
    root.Write("default/System.dat", "s");
    env.platform().ScriptAnswers({false});
    EXPECT_FALSE(EnsureDataFolder(root.path()));
    ASSERT_EQ(env.platform().Messages().size(), 1u);
    EXPECT_EQ(env.platform().Messages()[0].text, "データが存在しません！デフォルトデータを作成しますか？\n");
    EXPECT_EQ(env.platform().Messages()[0].caption, "デフォルトデータ作成の確認");
    EXPECT_FALSE(fs::exists(root / "data"));
  }
  {  // defaults, answered Yes: a copy of every file
    HeadlessEnv env;
    ScratchDir root;
    root.Write("default/System.dat", "s");
    root.Write("default/database/Bgm.dat", "b");
    root.Write("default/stg4/Default.stg4_000", "st");
    env.platform().ScriptAnswers({true});
    EXPECT_TRUE(EnsureDataFolder(root.path()));
    EXPECT_EQ(root.Read("data/System.dat"), "s");
    EXPECT_EQ(root.Read("data/database/Bgm.dat"), "b");
    EXPECT_EQ(root.Read("data/stg4/Default.stg4_000"), "st");
    EXPECT_EQ(root.Read("default/System.dat"), "s");
  }
  {  // a copy that fails leaves no "data" behind
    HeadlessEnv env;
    ScratchDir root;
    root.Write("default/System.dat", "s");
    ASSERT_EQ(::mkfifo((root / "default/pipe").c_str(), 0600), 0);
    env.platform().ScriptAnswers({true});
    EXPECT_FALSE(EnsureDataFolder(root.path()));
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_FALSE(fs::exists(root / ".data.copying"));
  }
}
