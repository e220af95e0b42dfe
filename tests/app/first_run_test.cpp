/*
 * Tests EnsureDataFolderAsking on fresh scratch roots. An existing data folder is accepted without
 * a question, and with no default folder the call fails without asking. With defaults the player
 * is asked once: No leaves nothing created, and Yes copies the whole default tree. A failed copy
 * leaves neither the data folder nor its staging folder behind.
 */
#include "app/first_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

using testing_support::HeadlessEnv;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

TEST(EnsureDataFolder, FirstRunCases) {
  {  // data present: no question, even without defaults
    HeadlessEnv env;
    ScratchDir root;
    fs::create_directories(root / "data");
    EXPECT_TRUE(EnsureDataFolderAsking(root.path(), &env.platform()));
    EXPECT_TRUE(env.platform().Messages().empty());
  }
  {  // neither folder: failure without a question
    HeadlessEnv env;
    ScratchDir root;
    EXPECT_FALSE(EnsureDataFolderAsking(root.path(), &env.platform()));
    EXPECT_TRUE(env.platform().Messages().empty());
  }
  {  // defaults, answered No
    HeadlessEnv env;
    ScratchDir root;
    root.Write("default/System.dat", "s");
    // The headless platform answers the one question with No.
    env.platform().ScriptAnswers({false});
    EXPECT_FALSE(EnsureDataFolderAsking(root.path(), &env.platform()));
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
    EXPECT_TRUE(EnsureDataFolderAsking(root.path(), &env.platform()));
    EXPECT_EQ(root.Read("data/System.dat"), "s");
    EXPECT_EQ(root.Read("data/database/Bgm.dat"), "b");
    EXPECT_EQ(root.Read("data/stg4/Default.stg4_000"), "st");
    // The defaults stay in place: they are copied, not moved.
    EXPECT_EQ(root.Read("default/System.dat"), "s");
  }
  {  // a copy that fails leaves no "data" behind
    HeadlessEnv env;
    ScratchDir root;
    root.Write("default/System.dat", "s");
    // A named pipe among the defaults is what makes this copy fail.
    ASSERT_EQ(::mkfifo((root / "default/pipe").c_str(), 0600), 0);
    env.platform().ScriptAnswers({true});
    EXPECT_FALSE(EnsureDataFolderAsking(root.path(), &env.platform()));
    EXPECT_FALSE(fs::exists(root / "data"));
    // Neither the target nor the staging folder may survive the failure.
    EXPECT_FALSE(fs::exists(root / ".data.copying"));
  }
}
