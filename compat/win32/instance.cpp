/*
 * Lets programs find each other through a Unix stream socket whose path is computed from window
 * class and title. The asking side connects, writes one line and takes "ok" as success; the beacon
 * serves one client at a time on its own thread and runs the callback for "front". Opening a
 * beacon pings the path first, then replaces the socket file, listens and starts the thread.
 * Destruction wakes that thread through a pipe, joins it and removes the file.
 */
#include "win32/instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <thread>

namespace compat::instance {
namespace {

// Limits the wait for each byte, not for a whole line.
constexpr int kReplyTimeoutMs = 2000;

// FNV-1a over the bytes; passing an earlier result as `h` continues that hash, which is how class
// and title are chained.
std::uint64_t Fnv1a(const std::string& s, std::uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // A path that does not fit with its terminating zero is refused, since a shortened one would
  // name another socket.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Connect(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True also when the peer hung up; the read that follows then reports the end. An interrupted wait
// starts again with the full timeout.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = poll(&p, 1, timeoutMs);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

// Reads one short line (without its newline); "" on timeout or error.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (line.size() < 64 && WaitReadable(fd, kReplyTimeoutMs)) {
    ssize_t n = read(fd, &c, 1);
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  return line;
}

void WriteAll(int fd, const char* text) {
  size_t len = std::strlen(text);
  while (len > 0) {
    // Without MSG_NOSIGNAL, a peer that has already closed would raise SIGPIPE, which ends the
    // process by default.
    ssize_t n = send(fd, text, len, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    text += n;
    len -= static_cast<size_t>(n);
  }
}

bool Ask(const std::string& cls, const std::string& title, const char* request) {
  int fd = Connect(RendezvousPath(cls, title));
  if (fd < 0) return false;
  WriteAll(fd, request);
  bool ok = ReadLine(fd) == "ok";
  close(fd);
  return ok;
}

}  // namespace

// A folder only this user can enter: made with mode 0700, or found owned by
// the user (then its mode is narrowed to 0700).
static bool PrivateFolder(const std::string& dir) {
  // The result is not needed: an existing folder is fine, and the checks below decide. lstat does
  // not follow a symbolic link, so a link under this name is refused.
  mkdir(dir.c_str(), 0700);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  return (st.st_mode & 077) == 0 || chmod(dir.c_str(), 0700) == 0;
}

std::string RendezvousFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return runtime;
  // /tmp is shared: a folder there that another user made is not used.
  const std::string dir = "/tmp/qd-" + std::to_string(getuid());
  if (PrivateFolder(dir)) return dir;
  const char* home = std::getenv("HOME");
  const std::string own = std::string(home && *home ? home : ".") + "/.qd-rendezvous";
  PrivateFolder(own);
  return own;
}

std::string RendezvousPath(const std::string& windowClass, const std::string& title) {
  // Readable class name plus a hash of class and title (titles may be long
  // or non-ASCII; socket paths are short).
  std::string name;
  // Other characters become '-', so "My App" and "My-App" read alike here; the hash over the full
  // strings tells them apart.
  for (char c : windowClass.substr(0, 24)) {
    name += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '-';
  }
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(Fnv1a(title, Fnv1a(windowClass + '\x1f'))));
  return RendezvousFolder() + "/qd-window-" + name + "-" + hash + ".sock";
}

struct Beacon::Impl {
  int listenFd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::function<void()> onFront;
  std::thread thread;
};

std::unique_ptr<Beacon> Beacon::Open(const std::string& windowClass, const std::string& title,
                                     std::function<void()> onFront) {
  const std::string path = RendezvousPath(windowClass, title);
  if (Ask(windowClass, title, "ping\n")) return nullptr;  // someone live answers
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return nullptr;
  unlink(path.c_str());  // left behind by a program that ended without closing
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return nullptr;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  std::unique_ptr<Beacon> b(new Beacon);
  b->path_ = path;
  b->impl_ = std::make_unique<Impl>();
  b->impl_->listenFd = fd;
  b->impl_->wakeRead = pipeFds[0];
  b->impl_->wakeWrite = pipeFds[1];
  b->impl_->onFront = std::move(onFront);
  // Started last, when the descriptors and the callback are in place. The thread keeps a plain
  // pointer, which holds because the destructor joins it before the members go.
  b->impl_->thread = std::thread([raw = b.get()] { raw->Serve(); });
  return b;
}

void Beacon::Serve() {
  for (;;) {
    pollfd fds[2] = {{impl_->listenFd, POLLIN, 0}, {impl_->wakeRead, POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listening socket, so a stop request wins over waiting clients.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = accept4(impl_->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const std::string request = ReadLine(client);
    if (request == "front") {
      // Runs before the reply, so "ok" means the callback has returned; if it takes longer than
      // kReplyTimeoutMs, the asker gives up and reports failure.
      if (impl_->onFront) impl_->onFront();
      WriteAll(client, "ok\n");
    } else if (request == "ping") {
      WriteAll(client, "ok\n");
    }
    close(client);
  }
}

// The order matters: the descriptors may be closed only after the join, because the thread still
// polls them until it sees the wake byte.
Beacon::~Beacon() {
  if (!impl_) return;
  const char wake = 1;
  ssize_t ignored = write(impl_->wakeWrite, &wake, 1);
  (void)ignored;
  if (impl_->thread.joinable()) impl_->thread.join();
  close(impl_->listenFd);
  close(impl_->wakeRead);
  close(impl_->wakeWrite);
  unlink(path_.c_str());
}

bool IsWindowRunning(const std::string& windowClass, const std::string& title) {
  return Ask(windowClass, title, "ping\n");
}

bool AskWindowToFront(const std::string& windowClass, const std::string& title) {
  return Ask(windowClass, title, "front\n");
}

}  // namespace compat::instance
