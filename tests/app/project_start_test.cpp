// Start-up with the project's own data, the direct-play revision search, the player's
// folder and the one-copy lock.
#include "app/project_start.h"

#include <gtest/gtest.h>

#include "app/player.h"
#include "app/user_data.h"
#include "base/report.h"
#include <cstdlib>
#include "authoring/project_builder.h"
#include "authoring/sample_stages.h"
#include "authoring/stage_builder.h"
#include "base/text_codec.h"
#include "data/database.h"
#include "data/paths.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
// Destroyed at the end of each test, it puts the global system data, world map and database back
// to default-constructed values and drops any player folder, so a project loaded by one test is
// not seen by the next.
struct Restore {
  ~Restore() {
    SystemData() = cSystemData();
    WorldMap() = cWorldMap();
    Database() = cDatabase();
    SetUserDataDir({});
  }
};
}  // namespace

TEST(ProjectStart, LoadsTheProjectsOwnData) {
  testing_support::HeadlessEnv env;
  Restore restore;
  cProjectBuilder p;
  // The title is kept in Shift JIS, as the game files store it, so the check compares the encoded
  // bytes.
  p.System().m_Title = Utf8ToSjis("自作ゲーム");
  p.System().m_nFontFace = 3;
  p.AddSound("ジャンプ", "wave\\jump.wav");
  p.WorldMap().m_nStartX = 6;
  ASSERT_TRUE(p.Write(env.dir().path()));
  ASSERT_TRUE(LoadProjectData(env.dir().path(), &env.platform()));
  EXPECT_EQ(SystemData().m_Title, Utf8ToSjis("自作ゲーム"));
  EXPECT_EQ(SystemData().m_nFontFace, 3);
  // back() is used because AddSound appends after whatever sounds the builder already holds.
  EXPECT_EQ(Database().m_Sounds.back().m_File, "wave\\jump.wav");
  EXPECT_EQ(WorldMap().m_nStartX, 6);
}

TEST(ProjectStart, DamagedFilesRefuseTheStartMissingOnesKeepDefaults) {
  testing_support::HeadlessEnv env;
  Restore restore;
  // A folder of stages only: every data file keeps its defaults.
  ASSERT_TRUE(MakeSampleStage().Write(env.dir().path(), "data\\stg4\\s.stg4_000"));
  // Missing data files are not an error: the start succeeds and every value stays at its default.
  EXPECT_TRUE(LoadProjectData(env.dir().path(), &env.platform()));
  EXPECT_EQ(SystemData().m_nFontFace, cSystemData().m_nFontFace);
  // A damaged system data file stops the start with its message.
  env.dir().Write("data/System.dat", std::string("\x04\x03\x00\x00\x01", 5));
  EXPECT_FALSE(LoadProjectData(env.dir().path(), &env.platform()));
  ASSERT_FALSE(env.platform().Messages().empty());
  // The refusal reaches the player as a platform message that names the damaged file.
  EXPECT_NE(env.platform().Messages().back().text.find("System.dat"), std::string::npos);
}

TEST(ProjectStart, FirstRunCopiesDefaultsOnlyWithConsent) {
  testing_support::HeadlessEnv env;
  Restore restore;
  cProjectBuilder p;
  ASSERT_TRUE(p.Write(env.dir().path(), true));
  fs::remove_all(env.dir() / "data");
  // Headless nobody answers: no copy, and the start is refused.
  EXPECT_FALSE(LoadProjectData(env.dir().path(), &env.platform()));
  EXPECT_FALSE(fs::exists(env.dir() / "data"));
  env.platform().ScriptAnswers({true});
  EXPECT_TRUE(LoadProjectData(env.dir().path(), &env.platform()));
  EXPECT_TRUE(fs::exists(env.dir() / "data" / "System.dat"));
}

TEST(ProjectStart, DirectPlayTakesTheNewestRevision) {
  testing_support::HeadlessEnv env;
  const auto& root = env.dir().path();
  ASSERT_TRUE(MakeSampleStage().Write(root, "data\\stg4\\s.stg4_003"));
  ASSERT_TRUE(MakeSampleStage().Write(root, "data\\stg4\\s.stg4_010"));
  ASSERT_TRUE(MakeSampleStage().Write(root, "data\\stg4\\plain.xyz"));
  // A name without a revision, or with an older one, both resolve to the highest numbered file
  // (_010 over _003). A name outside that pattern comes back as it is, and a name that matches no
  // file gives an empty string.
  EXPECT_EQ(ResolveDirectPlayPath(root, "data\\stg4\\s.stg4"), "data\\stg4\\s.stg4_010");
  EXPECT_EQ(ResolveDirectPlayPath(root, "data\\stg4\\s.stg4_003"), "data\\stg4\\s.stg4_010");
  EXPECT_EQ(ResolveDirectPlayPath(root, "data\\stg4\\plain.xyz"), "data\\stg4\\plain.xyz");
  EXPECT_EQ(ResolveDirectPlayPath(root, "data\\stg4\\none.stg4"), "");
}

TEST(UserData, OneCopyPerProjectHoldsTheLock) {
  testing_support::ScratchDir dir("lock");
  bool busy = false;
  {
    cInstanceLock first;
    ASSERT_TRUE(first.Acquire(dir.path(), busy));
    cInstanceLock second;
    // The second holder is refused and busy is set, which tells the caller that another copy has
    // the folder.
    EXPECT_FALSE(second.Acquire(dir.path(), busy));
    EXPECT_TRUE(busy);
    // Another project has its own lock.
    testing_support::ScratchDir other("lock-other");
    cInstanceLock third;
    EXPECT_TRUE(third.Acquire(other.path(), busy));
  }
  cInstanceLock again;  // released with its holder
  // The lock is held only while its owner lives, so once the block closes the same folder can be
  // taken again.
  EXPECT_TRUE(again.Acquire(dir.path(), busy));
}

TEST(UserData, ChosenFolderOrTheProjectsOwn) {
  testing_support::HeadlessEnv env;
  Restore restore;
  const fs::path chosen = env.dir() / "elsewhere";
  // A chosen folder is created and returned as an absolute path; without one, the project's own
  // user_data is used.
  EXPECT_EQ(ChooseUserDataDir(env.dir().path(), chosen), fs::absolute(chosen));
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_EQ(ChooseUserDataDir(env.dir().path(), {}), env.dir() / "user_data");
}

TEST(UserData, AProjectThatCannotBeWrittenSendsThePlayersFilesToTheXdgDataHome) {
  testing_support::HeadlessEnv env;
  Restore restore;
  const fs::path project = env.dir() / "My Game";
  fs::create_directories(project);
  // "user_data" is a file: nothing can be written where the player's files would go.
  env.dir().Write("My Game/user_data", "in the way");
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  // The old value is saved and put back before any expectation runs, so a failing check cannot
  // leave the process environment changed for other tests.
  setenv("XDG_DATA_HOME", (env.dir() / "xdg").c_str(), 1);
  std::string note;
  const fs::path chosen = ChooseUserDataDir(project, {}, &note);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  // The fallback is the XDG data home, then vessorin, then the project folder's own name, spaces
  // kept.
  EXPECT_EQ(chosen, env.dir() / "xdg" / "vessorin" / "My Game");
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_NE(note.find("cannot be written"), std::string::npos);
}

TEST(ProjectStart, AStartThatFailsExitsNonZero) {
  testing_support::HeadlessEnv env;
  Restore restore;
  env.dir().Write("data/System.dat", "damaged");
  PlayerOptions o;
  o.projectDir = env.dir().path().string();
  o.headless = true;
  o.frames = 5;
  testing::internal::CaptureStderr();
  // A start that cannot load the damaged System.dat makes RunPlayer return non-zero and print to
  // stderr. The close request that the failed run leaves behind is then cleared for later runs.
  EXPECT_NE(RunPlayer(o), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be loaded"), std::string::npos);
  ResetCloseRequest();
}
