/*
 * Checks how one program finds another's window by class and title and asks it to come to the
 * front, over a Unix socket. RendezvousPath turns the two names into a socket file, a Beacon
 * answers on it and runs its callback for a front request, and IsWindowRunning and
 * AskWindowToFront play the second program. The tests use different titles, so their sockets do
 * not meet.
 */
#include "win32/instance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using namespace compat::instance;

TEST(Rendezvous, PathIsPerUserAndPerWindow) {
  const std::string a = RendezvousPath("SDL_app", "Vexmoor: Ostrevan");
  EXPECT_EQ(a.rfind(RendezvousFolder() + "/", 0), 0u);
  EXPECT_EQ(a, RendezvousPath("SDL_app", "Vexmoor: Ostrevan"));
  EXPECT_NE(a, RendezvousPath("SDL_app", "Vexmoor: Kestrowan"));
  EXPECT_NE(a, RendezvousPath("CIrrDeviceWin32", "Vexmoor: Ostrevan"));
  // Both pairs join to "abc", so the path must also depend on where the class ends and the title
  // begins.
  EXPECT_NE(RendezvousPath("ab", "c"), RendezvousPath("a", "bc"));
  // sun_path is a fixed array, and the strict comparison leaves room for the ending null. 600
  // characters of names must still fit.
  EXPECT_LT(RendezvousPath(std::string(300, 'x'), std::string(300, 'y')).size(), sizeof(sockaddr_un::sun_path));
}

TEST(Rendezvous, ASecondProgramFindsTheFirstAndAsksItToTheFront) {
  std::atomic<int> fronts{0};
  EXPECT_FALSE(IsWindowRunning("TestClass", "First"));
  EXPECT_FALSE(AskWindowToFront("TestClass", "First"));
  {
    auto beacon = Beacon::Open("TestClass", "First", [&] { ++fronts; });
    ASSERT_NE(beacon, nullptr);
    EXPECT_TRUE(IsWindowRunning("TestClass", "First"));
    EXPECT_FALSE(IsWindowRunning("TestClass", "Other"));
    EXPECT_EQ(fronts.load(), 0) << "finding is not asking";
    EXPECT_TRUE(AskWindowToFront("TestClass", "First"));
    EXPECT_TRUE(AskWindowToFront("TestClass", "First"));
    // Read without waiting, so the callback must have run by the time AskWindowToFront returns.
    EXPECT_EQ(fronts.load(), 2);
    EXPECT_EQ(Beacon::Open("TestClass", "First", nullptr), nullptr) << "the name is taken by a live program";
  }
  EXPECT_FALSE(IsWindowRunning("TestClass", "First")) << "closed beacon";
  EXPECT_NE(access(RendezvousPath("TestClass", "First").c_str(), F_OK), 0) << "socket file removed";
}

TEST(Rendezvous, SocketLeftByADeadProgramCountsAsAbsent) {
  const std::string path = RendezvousPath("TestClass", "Stale");
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  // bind fails on a path that exists, so a file from an earlier run has to go first.
  unlink(path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);  // the file stays, nobody listens
  EXPECT_FALSE(IsWindowRunning("TestClass", "Stale"));
  auto beacon = Beacon::Open("TestClass", "Stale", nullptr);
  ASSERT_NE(beacon, nullptr);
  EXPECT_TRUE(IsWindowRunning("TestClass", "Stale"));
}

TEST(Rendezvous, UnknownRequestsAreIgnored) {
  std::atomic<int> fronts{0};
  auto beacon = Beacon::Open("TestClass", "Garbage", [&] { ++fronts; });
  ASSERT_NE(beacon, nullptr);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, beacon->path().c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const char junk[] = "frontfrontfrontfrontfrontfrontfrontfrontfrontfrontfrontfrontfrontfront\n";
  ASSERT_GT(write(fd, junk, sizeof junk - 1), 0);
  char reply[8];
  // read gives 0 after an orderly close and -1 after a reset, which can follow when the other side
  // closes with unread bytes. Either counts as no answer.
  EXPECT_LE(read(fd, reply, sizeof reply), 0) << "closed without an answer";
  close(fd);
  EXPECT_EQ(fronts.load(), 0);
  EXPECT_TRUE(AskWindowToFront("TestClass", "Garbage")) << "still serving";
}

}  // namespace

namespace {

TEST(Rendezvous, WithoutRuntimeFolderUsesAPrivateFolder) {
  const std::string saved = std::getenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = compat::instance::RendezvousFolder();
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  // 077 selects the group and other bits: mode 0700 leaves 0, while 0750 would leave 050.
  EXPECT_EQ(st.st_mode & 077, 0u) << "no access for others";
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_EQ(compat::instance::RendezvousFolder(), saved);
}

}  // namespace
