// A thin device layer over OpenAL Soft, used by both sound managers to open
// one playback device with a current context at start-up and to close them
// again at the end.  Devices come from OpenAL Soft's own enumeration; a
// loopback device (rendered on request) can take the place of a real one.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <functional>
#include <string>
#include <vector>

namespace alframework {

// The playback devices OpenAL Soft lists, read once at construction.
class DeviceList {
 public:
  DeviceList();

  int count() const { return static_cast<int>(names_.size()); }
  // Null when `index` is out of range.
  const char* name(int index) const;
  // Index of the system's default device in the list (0 when not listed).
  int defaultIndex() const { return default_; }

 private:
  std::vector<std::string> names_;
  int default_ = 0;
};

// A device ready for a context.  `attributes` are passed to alcCreateContext
// (terminated there; empty means none).
struct OpenedDevice {
  ALCdevice* device = nullptr;
  std::string name;
  std::vector<ALCint> attributes;
};
using DeviceOpener = std::function<OpenedDevice()>;

// Opens the first device of the list, or OpenAL's default device when the
// list is empty.  `device` is null when nothing could be opened.
OpenedDevice OpenFirstListedDevice();

// One opened device with its context, made current by Init.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { Shutdown(); }

  // Opens a device through `opener`, creates a context on it and makes it
  // current; prints "\nOpened %s Device\n".  On failure nothing stays open.
  bool Init(const DeviceOpener& opener = OpenFirstListedDevice);
  // Makes no context current (when ours is), destroys the context and closes
  // the device.  Does nothing when nothing is open.
  void Shutdown();

  bool isOpen() const { return context_ != nullptr; }
  ALCdevice* device() const { return device_; }
  const std::string& deviceName() const { return name_; }

 private:
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  std::string name_;
};

// How a stream of 16-bit samples with `channels` channels at `rate` Hz is
// played: its OpenAL format (1, 2, 4 or 6 channels; 0 for any other count or
// when the library lacks the format) and the bytes of a quarter second,
// cut down to whole sample frames (0 when there is no format).  The rate
// comes from a file header: rates above kMaxStreamRate get no format, so a
// damaged header cannot ask for a buffer of gigabytes.
constexpr int kMaxStreamRate = 384000;
void StreamFormat(int channels, int rate, ALenum* format, int* quarterSecondBytes);

// OpenAL Soft's loopback device (ALC_SOFT_loopback): nothing is played by
// itself; the mix of every playing source advances only when Render is
// called, which makes sound output exact and repeatable.
class LoopbackDevice {
 public:
  // Whether the library offers loopback devices.
  static bool Supported();

  // A device mixing `channels` (1 or 2) float channels at `rate` Hz.
  LoopbackDevice(int rate, int channels);
  LoopbackDevice(const LoopbackDevice&) = delete;
  LoopbackDevice& operator=(const LoopbackDevice&) = delete;
  // Closes the device unless a Session took it over.
  ~LoopbackDevice();

  bool valid() const { return device_ != nullptr; }
  ALCdevice* device() const { return device_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Hands the device to a Session, which then owns and closes it.  Render
  // may be called only while that session is open.
  DeviceOpener opener();

  // Mixes `frames` sample frames and returns them interleaved.
  std::vector<float> Render(int frames);

 private:
  ALCdevice* device_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  bool handedOver_ = false;
};

}  // namespace alframework
