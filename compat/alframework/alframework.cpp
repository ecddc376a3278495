/*
 * Opens OpenAL devices, binds a context to them and renders loopback sound. A DeviceOpener
 * delivers an OpenedDevice, from the enumerated list or from a LoopbackDevice, and Session::Init
 * takes ownership of it, creates its context and makes that current. Session::Shutdown undoes this
 * in reverse order. StreamFormat stands apart: it needs a current context only to look up the
 * multichannel formats by name.
 */
#include "alframework.h"

#include <AL/alext.h>

#include <cstdio>
#include <cstring>

namespace alframework {
namespace {

// Splits an ALC list ("a\0b\0\0") into its names.
std::vector<std::string> SplitList(const ALCchar* list) {
  // For "a\0b\0\0" the pointer moves two bytes from "a" to "b", then two more to the empty string,
  // which ends the loop.
  std::vector<std::string> names;
  if (!list) return names;
  while (*list) {
    names.emplace_back(list);
    list += std::strlen(list) + 1;
  }
  return names;
}

LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen() {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

LPALCRENDERSAMPLESSOFT RenderSamples(ALCdevice* device) {
  return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
      alcGetProcAddress(device, "alcRenderSamplesSOFT"));
}

}  // namespace

DeviceList::DeviceList() {
  // Both queries must use the same enumeration, or the default's name could not match an entry of
  // the list.
  const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
  const ALCenum listEnum = all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER;
  const ALCenum defaultEnum = all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER;
  names_ = SplitList(alcGetString(nullptr, listEnum));
  if (const ALCchar* def = alcGetString(nullptr, defaultEnum)) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == def) default_ = static_cast<int>(i);
  }
}

const char* DeviceList::name(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return names_[static_cast<size_t>(index)].c_str();
}

OpenedDevice OpenFirstListedDevice() {
  OpenedDevice opened;
  DeviceList list;
  // An empty list gives a null name here, and alcOpenDevice takes null as the default device.
  opened.device = alcOpenDevice(list.name(0));
  if (opened.device) {
    const ALCchar* name = nullptr;
    if (alcIsExtensionPresent(opened.device, "ALC_ENUMERATE_ALL_EXT"))
      name = alcGetString(opened.device, ALC_ALL_DEVICES_SPECIFIER);
    if (!name) name = alcGetString(opened.device, ALC_DEVICE_SPECIFIER);
    opened.name = name ? name : "";
  }
  return opened;
}

bool Session::Init(const DeviceOpener& opener) {
  // Closes what an earlier Init opened, so a second call leaks nothing; it also means a failing
  // Init leaves the session closed.
  Shutdown();
  OpenedDevice opened = opener ? opener() : OpenedDevice{};
  if (!opened.device) return false;
  std::vector<ALCint> attributes = opened.attributes;
  // OpenAL reads the list up to a zero, which openers leave out.
  if (!attributes.empty()) attributes.push_back(0);
  ALCcontext* context = alcCreateContext(opened.device, attributes.empty() ? nullptr : attributes.data());
  if (!context) {
    alcCloseDevice(opened.device);
    return false;
  }
  if (!alcMakeContextCurrent(context)) {
    alcDestroyContext(context);
    alcCloseDevice(opened.device);
    return false;
  }
  // The members are set only once everything has succeeded, so each failure above closes its own
  // local handles.
  device_ = opened.device;
  context_ = context;
  name_ = opened.name;
  std::printf("\nOpened %s Device\n", name_.c_str());
  return true;
}

void Session::Shutdown() {
  if (context_) {
    // A context must not be current when it is destroyed, and the device can be closed only after
    // its contexts are gone.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }
  if (device_) alcCloseDevice(device_);
  device_ = nullptr;
  context_ = nullptr;
  name_.clear();
}

void StreamFormat(int channels, int rate, ALenum* format, int* quarterSecondBytes) {
  ALenum f = 0;
  int frame = 0;  // bytes of one sample frame
  switch (channels) {
    case 1: f = AL_FORMAT_MONO16; frame = 2; break;
    case 2: f = AL_FORMAT_STEREO16; frame = 4; break;
    case 4: f = alGetEnumValue("AL_FORMAT_QUAD16"); frame = 8; break;
    case 6: f = alGetEnumValue("AL_FORMAT_51CHN16"); frame = 12; break;
    default: break;
  }
  // A quarter second of 16-bit samples is channels x rate / 2 bytes.
  const int bytes = rate > 0 && rate <= kMaxStreamRate && frame > 0 ? channels * rate / 2 : 0;
  // An unsupported channel count leaves both f and frame at 0; testing f first keeps the remainder
  // from dividing by zero. Six channels at 22050 Hz give 66150 bytes, cut to 66144, which is 5512
  // frames of 12 bytes.
  if (f == 0 || f == -1 || bytes - bytes % frame <= 0) {
    *format = 0;
    *quarterSecondBytes = 0;
    return;
  }
  *format = f;
  *quarterSecondBytes = bytes - bytes % frame;
}

bool LoopbackDevice::Supported() { return LoopbackOpen() != nullptr; }

LoopbackDevice::LoopbackDevice(int rate, int channels) : rate_(rate), channels_(channels) {
  if (channels != 1 && channels != 2) return;
  if (auto open = LoopbackOpen()) device_ = open(nullptr);
}

LoopbackDevice::~LoopbackDevice() {
  if (device_ && !handedOver_) alcCloseDevice(device_);
}

DeviceOpener LoopbackDevice::opener() {
  // The opener captures this object, which must still exist when it is called.
  return [this]() {
    OpenedDevice opened;
    if (!device_ || handedOver_) return opened;
    // From here the receiver closes the device, even if its Init fails later; a second call
    // returns an empty OpenedDevice. device_ stays set so that Render can use it.
    handedOver_ = true;
    opened.device = device_;
    opened.name = "Loopback";
    opened.attributes = {ALC_FORMAT_CHANNELS_SOFT,
                         channels_ == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                         ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, rate_};
    return opened;
  };
}

std::vector<float> LoopbackDevice::Render(int frames) {
  // Starts as silence, which is what the caller gets when there is no device.
  std::vector<float> out(static_cast<size_t>(frames > 0 ? frames : 0) * static_cast<size_t>(channels_));
  if (device_ && frames > 0) {
    if (auto render = RenderSamples(device_)) render(device_, out.data(), frames);
  }
  return out;
}

}  // namespace alframework
