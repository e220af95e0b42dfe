/*
 * Runs EnsureDataFolder with a consent callback that asks the platform's yes/no question and
 * answers no when there is no platform.
 */
#include "app/first_run.h"

#include "data/project.h"
#include "platform/platform.h"

bool EnsureDataFolderAsking(const std::filesystem::path& root, IPlatform* platform) {
  return EnsureDataFolder(root, [platform] {
    return platform &&
           platform->AskYesNo("データが存在しません！デフォルトデータを作成しますか？\n", "デフォルトデータ作成の確認");
  });
}
