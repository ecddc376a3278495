// The per-user rendezvous through which one program finds another that shows
// a given window (class and title) and asks it to come to the front.
//
// A running program opens a Beacon for each window it shows; the beacon
// listens on a Unix socket in the user's runtime folder whose name is made
// from the window class and title.  Another program asks through the same
// name: IsWindowRunning to find it, AskWindowToFront to bring it forward.
// A socket left behind by a program that died answers nothing and counts as
// absent; the next beacon for that name replaces it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace compat::instance {

// The folder holding the rendezvous sockets: $XDG_RUNTIME_DIR, else a
// private /tmp/qd-<uid> folder (mode 0700; when another user owns that
// name, ~/.qd-rendezvous instead).
std::string RendezvousFolder();

// The socket path for a window class and title.
std::string RendezvousPath(const std::string& windowClass, const std::string& title);

class Beacon {
 public:
  // Starts answering for (class, title) on a thread of its own.  `onFront`
  // runs on that thread for every request to come to the front.  Null when
  // another live program already answers for the pair or the socket cannot
  // be made.
  static std::unique_ptr<Beacon> Open(const std::string& windowClass, const std::string& title,
                                      std::function<void()> onFront);
  ~Beacon();
  Beacon(const Beacon&) = delete;
  Beacon& operator=(const Beacon&) = delete;

  const std::string& path() const { return path_; }

 private:
  Beacon() = default;
  void Serve();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

// True when a live program answers for (class, title).
bool IsWindowRunning(const std::string& windowClass, const std::string& title);

// Asks the program that answers for (class, title) to bring that window to
// the front; true when it acknowledged.
bool AskWindowToFront(const std::string& windowClass, const std::string& title);

}  // namespace compat::instance
