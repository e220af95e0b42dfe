/*
 * Checks the catalogue of 48 project paths and the names built from it, and checks that folder
 * creation reuses a folder whose name differs only in case.
 */
#include "data/project.h"

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::ScratchDir;
namespace fs = std::filesystem;

TEST(ProjectFolders, CatalogueAndNames) {
  EXPECT_EQ(kCatalogue.size(), 48u);
  EXPECT_STREQ(CataloguePath(CAT_SYSTEM), "data\\System.dat");
  EXPECT_STREQ(CataloguePath(CAT_DB_BGM), "data\\database\\Bgm.dat");
  EXPECT_STREQ(CataloguePath(CAT_RANKING_FREE), "user_data\\free\\");
  EXPECT_STREQ(kCatalogue[47], "default\\System.dat");
  // The challenge number is padded to two digits.
  EXPECT_EQ(ChallengeStagePath(1), "data\\stg4\\c01-1.stg4");
  EXPECT_EQ(ChallengeStagePath(12), "data\\stg4\\c12-1.stg4");
}

TEST(ProjectFolders, CreatedOnceWhateverTheirCase) {
  ScratchDir root;
  fs::create_directories(root / "Data");
  CreateProjectFolders(root.path());
  for (const char* f : {"user_data/rpl4", "Data/stg4/old_ver", "Data/plt4", "bmp/hbt", "wave", "bgm"})
    EXPECT_TRUE(fs::is_directory(root / f)) << f;
  // The existing "Data" folder is used for the data subfolders, so no lowercase twin is created.
  EXPECT_FALSE(fs::exists(root / "data"));
  CreateProjectFolders(root.path());  // a second start changes nothing
}

