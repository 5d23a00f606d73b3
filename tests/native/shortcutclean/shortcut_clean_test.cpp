// The installer's clean-up of the old menu folder, on scratch XDG folders. Mode bits do not stop
// root, so the cases about rights also run in a child under an unprivileged id.

#include "native/shortcutclean/shortcut_clean.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

void Write(const fs::path& file, const std::string& text = "[Desktop Entry]\n") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A scratch tree every id can enter, removed at the end.
class ShortcutClean : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = "/tmp/qv_shortcutclean_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::permissions(root_, fs::perms::all);
  }
  void TearDown() override {
    // Rights taken away by a test come back first, so that the tree can go.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // The menu folders of the scratch tree, set as the XDG folders.
  void UseScratchMenus() {
    ::setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", ((root_ / "share").string() + ":/usr/share").c_str(), 1);
  }
  fs::path Shared() const { return root_ / "share" / "applications"; }
  fs::path Home() const { return root_ / "home" / "applications"; }

  // Runs `act` as the unprivileged id when this process is root (after giving it the tree but
  // the entries `kept`), else here; answers what `act` answered.
  int AsUnprivileged(const std::function<int()>& act, const std::vector<fs::path>& kept = {}) {
    if (::geteuid() != 0) return act();
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (std::find(kept.begin(), kept.end(), entry.path()) == kept.end() &&
          ::lchown(entry.path().c_str(), kNobody, kNobody) != 0)
        return -1;
    if (::lchown(root_.c_str(), kNobody, kNobody) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(250);
      ::_exit(act() & 0xFF);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

TEST_F(ShortcutClean, TheProgramsFoldersAreTheSharedOneThenTheUsers) {
  UseScratchMenus();
  EXPECT_EQ(ProgramsFolders(), (std::vector<std::string>{Shared().string(), Home().string()}));
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(ProgramsFolders().front(), "/usr/local/share/applications");
}

TEST_F(ShortcutClean, BothOldFoldersGoWithEverythingInThem) {
  UseScratchMenus();
  for (const fs::path& menu : {Shared(), Home()}) {
    Write(menu / kOldMenuFolder / "Quorvia desk.desktop");
    Write(menu / kOldMenuFolder / ".directory", "[Desktop Entry]\nType=Directory\n");
    Write(menu / kOldMenuFolder / "Tools" / "Uninstall.desktop");
    Write(menu / "other.desktop");
  }
  EXPECT_EQ(DeleteOldShortcuts(0), 0);
  for (const fs::path& menu : {Shared(), Home()}) {
    EXPECT_FALSE(fs::exists(menu / kOldMenuFolder)) << menu;
    EXPECT_TRUE(fs::exists(menu / "other.desktop")) << "the rest of the menu stays";
  }
  EXPECT_EQ(DeleteOldShortcuts(0), 0) << "a second run finds nothing";
  EXPECT_EQ(DeleteFolderTree(Shared().string(), kOldMenuFolder), 0);
  EXPECT_EQ(DeleteFolderTree((root_ / "missing").string(), kOldMenuFolder), 0);
}

TEST_F(ShortcutClean, ReadOnlyEntriesAndFoldersGo) {
  const fs::path old = Shared() / kOldMenuFolder;
  Write(old / "a.desktop");
  Write(old / "Tools" / "b.desktop");
  fs::permissions(old / "a.desktop", fs::perms::owner_read);
  fs::permissions(old / "Tools" / "b.desktop", fs::perms::owner_read);
  fs::permissions(old / "Tools", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(old, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::others_read |
                           fs::perms::group_exec | fs::perms::others_exec);
  const std::string shared = Shared().string();
  EXPECT_EQ(AsUnprivileged([&] { return DeleteFolderTree(shared, kOldMenuFolder); }), 0);
  EXPECT_FALSE(fs::exists(old));
}

TEST_F(ShortcutClean, LinksGoAsLinksAndTheirTargetsStay) {
  const fs::path outside = root_ / "outside";
  Write(outside / "keep.desktop");
  Write(outside / "folder" / "inner.desktop");
  const fs::path old = Shared() / kOldMenuFolder;
  Write(old / "a.desktop");
  fs::create_symlink(outside / "keep.desktop", old / "file-link.desktop");
  fs::create_directory_symlink(outside / "folder", old / "folder-link");
  EXPECT_EQ(DeleteFolderTree(Shared().string(), kOldMenuFolder), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(old)));
  EXPECT_TRUE(fs::exists(outside / "keep.desktop"));
  EXPECT_TRUE(fs::exists(outside / "folder" / "inner.desktop"));

  // The old folder itself a link: the link goes, the folder it names stays whole.
  fs::create_directory_symlink(outside / "folder", old);
  EXPECT_EQ(DeleteFolderTree(Shared().string(), kOldMenuFolder), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(old)));
  EXPECT_TRUE(fs::exists(outside / "folder" / "inner.desktop"));
}

TEST_F(ShortcutClean, AnEntryThatCannotGoStopsTheRemovalAndKeepsWhatFollows) {
  if (::geteuid() != 0) GTEST_SKIP() << "an entry its owner cannot remove needs another id";
  const fs::path old = Shared() / kOldMenuFolder;
  Write(old / "a.desktop");
  Write(old / "b-locked" / "inner.desktop");
  Write(old / "c.desktop");
  const std::string shared = Shared().string();
  // The locked folder stays root's: the unprivileged id cannot remove what it holds.
  const int answer = AsUnprivileged([&] { return DeleteFolderTree(shared, kOldMenuFolder); },
                                    {old / "b-locked", old / "b-locked" / "inner.desktop"});
  EXPECT_EQ(answer, EACCES);
  EXPECT_FALSE(fs::exists(old / "a.desktop")) << "removed before the stop";
  EXPECT_TRUE(fs::exists(old / "b-locked" / "inner.desktop"));
  EXPECT_TRUE(fs::exists(old / "c.desktop")) << "after the stop";
}

}  // namespace
}  // namespace qv
