#include "platform/com/com_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Each test gets a runtime folder of its own (restored afterwards).
class ComSockets : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    old_runtime_ = old ? old : "";
    // Short: a socket path has room for 107 bytes only.
    std::string name = (fs::temp_directory_path() / "qvrtXXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    runtime_ = name;
    fs::permissions(runtime_, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (old_runtime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    }
    std::error_code ignored;
    fs::remove_all(runtime_, ignored);
  }

  fs::path runtime_;
  std::string old_runtime_;
};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST_F(ComSockets, TheFolderIsMadePrivateAndConnectionsOfTheUserPass) {
  std::string folder, error;
  ASSERT_EQ(com_socket::PrivateFolder(&folder, &error), S_OK) << error;
  EXPECT_EQ(folder, (runtime_ / "quorvia" / "com").string());
  EXPECT_EQ(ModeOf(runtime_ / "quorvia"), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);

  std::string path;
  const int listener = com_socket::ListenInPrivateFolder(&path, &error);
  ASSERT_GE(listener, 0) << error;
  EXPECT_EQ(path, folder + "/" + std::to_string(getpid()));
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(com_socket::LiveProcesses(), std::vector<int>{getpid()});

  const int client = com_socket::Connect(path, &error);
  ASSERT_GE(client, 0) << error;
  const int served = com_socket::Accept(listener, &error);
  ASSERT_GE(served, 0) << error;
  EXPECT_TRUE(com_socket::PeerIsSameUser(served));
  EXPECT_EQ(write(client, "x", 1), 1);
  char got = 0;
  EXPECT_EQ(read(served, &got, 1), 1);
  EXPECT_EQ(got, 'x');
  close(client);
  close(served);
  close(listener);

  // A later process with the same id replaces a stale socket, never another kind of file.
  EXPECT_GE(com_socket::Listen(path, &error), 0) << error;
  const std::string file = folder + "/notes";
  std::ofstream(file) << "kept";
  EXPECT_EQ(com_socket::Listen(file, &error), -1);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(ComSockets, AFolderThatIsNotPrivateOrNotAFolderIsRefused) {
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& runtime);
  };
  const Case cases[] = {
      {"the com folder open to others",
       [](const fs::path& runtime) {
         fs::create_directories(runtime / "quorvia" / "com");
         fs::permissions(runtime / "quorvia", fs::perms::owner_all);
         fs::permissions(runtime / "quorvia" / "com",
                         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       }},
      {"the quorvia folder open to others",
       [](const fs::path& runtime) {
         fs::create_directories(runtime / "quorvia");
         fs::permissions(runtime / "quorvia", fs::perms::all);
       }},
      {"a link in place of the folder",
       [](const fs::path& runtime) {
         fs::create_directories(runtime / "elsewhere");
         fs::permissions(runtime / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(runtime / "elsewhere", runtime / "quorvia");
       }},
      {"a file in place of the folder", [](const fs::path& runtime) { std::ofstream(runtime / "quorvia") << "x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(runtime_);
    fs::create_directories(runtime_);
    c.prepare(runtime_);
    std::string folder = "unchanged", error;
    EXPECT_EQ(com_socket::PrivateFolder(&folder, &error), E_ACCESSDENIED);
    EXPECT_TRUE(folder.empty());
    EXPECT_FALSE(error.empty());
    std::string path;
    EXPECT_EQ(com_socket::ListenInPrivateFolder(&path, &error), -1);
  }

  std::string folder, error;
  setenv("XDG_RUNTIME_DIR", "relative/runtime", 1);
  EXPECT_EQ(com_socket::PrivateFolder(&folder, &error), E_ACCESSDENIED);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(com_socket::PrivateFolder(&folder, &error), E_ACCESSDENIED);
}

TEST_F(ComSockets, SocketsOfEndedProcessesAreRemoved) {
  std::string folder, error;
  ASSERT_EQ(com_socket::PrivateFolder(&folder, &error), S_OK);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string stale = folder + "/" + std::to_string(ended);
  // What an ended process leaves: the socket file, with no one listening on it.
  const int fd = com_socket::Listen(stale, &error);
  ASSERT_GE(fd, 0) << error;
  close(fd);
  ASSERT_TRUE(fs::exists(stale));
  EXPECT_TRUE(com_socket::LiveProcesses().empty());
  EXPECT_FALSE(fs::exists(stale));
}

// A socket is taken for a leftover only once a connection to it is refused: its name alone
// (a process id, which may have been given to another process since) never decides.
TEST_F(ComSockets, AStartRemovesTheSocketsThatRefuseConnectionsAndKeepsTheServedOnes) {
  std::string folder, error;
  ASSERT_EQ(com_socket::PrivateFolder(&folder, &error), S_OK);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string own = std::to_string(getpid());
  const struct {
    std::string name;
    bool listening;  // the socket still accepts connections
    bool kept;
  } cases[] = {
      {std::to_string(ended), false, false},           // the process ended
      {"1", false, false},                             // a process runs under the id, but no one listens
      {"1", true, true},                               // the id runs and the socket is served
      {std::to_string(ended), true, true},             // served, whatever its name says
      {std::to_string(ended) + ".new", false, false},  // half bound by a process that ended
      {"1.new", false, true},                          // being bound by a process that runs
      {own, false, true},                              // this process's own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.listening ? " listening" : " closed"));
    const std::string path = folder + "/" + c.name;
    const int fd = com_socket::Listen(path, &error);
    ASSERT_GE(fd, 0) << error;
    if (!c.listening) close(fd);
    const int removed = com_socket::RemoveStaleSockets();
    EXPECT_EQ(fs::exists(path), c.kept);
    EXPECT_EQ(removed, c.kept ? 0 : 1);
    if (c.listening) close(fd);
    fs::remove(path);
  }
}

TEST_F(ComSockets, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0 || system("command -v setpriv >/dev/null && test -x /usr/bin/python3") != 0)
    GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3 to connect as another user";
  // A listener another user can reach at all (the private folder would stop it before the
  // credentials check does).
  char open_template[] = "/tmp/qv-other-user-XXXXXX";
  ASSERT_NE(mkdtemp(open_template), nullptr);
  const fs::path open_folder = open_template;
  fs::permissions(open_folder, fs::perms::all);
  std::string error;
  const std::string path = (open_folder / "listener").string();
  const int listener = com_socket::Listen(path, &error);
  ASSERT_GE(listener, 0) << error;
  fs::permissions(path, fs::perms::all);

  const std::string command =
      "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c \"import socket,time; "
      "s=socket.socket(socket.AF_UNIX); s.connect('" +
      path + "'); time.sleep(0.2)\" &";
  ASSERT_EQ(system(command.c_str()), 0);
  pollfd ready{listener, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the other user's client did not connect";
  EXPECT_EQ(com_socket::Accept(listener, &error), -1);
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
  close(listener);
  fs::remove_all(open_folder);
}

}  // namespace
}  // namespace qv
