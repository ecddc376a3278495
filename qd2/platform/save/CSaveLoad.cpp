/*
 * Writes, reads and erases the game's save files, testing that a save can be written before the
 * job is started. write() and erase() record a job in the members, call Start() and return, while
 * run() does the disk work. The probes run inside write() itself and report failure through the
 * shared ErrorFlag and a message box.
 */
#include "CSaveLoad.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "SaveFile.h"
#include "SaveFlags.h"
#include "SysFile.h"
#include "steam/SavePath.h"
#include "win32/message_box.h"

namespace {

constexpr int kModeWrite = 0;
constexpr int kModeErase = 2;

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Whether a file can be made at `path`: created and deleted again.  A file
// that exists though it could not be read is left alone; the folder is
// tested with a temporary file instead.
bool ProbeNewFile(const std::string& path) {
  if (path.empty()) return false;
  // O_EXCL makes the call fail on an existing file, so only a file created here is ever deleted.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return true;
  }
  // EEXIST says nothing about the folder, hence the temporary file; any other error means no file
  // can be made.
  if (errno != EEXIST) return false;
  std::string temp = path + ".XXXXXX";
  fd = mkstemp(temp.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(temp.c_str());
  return true;
}

}  // namespace

bool IsSaveDataName(const std::string& name) {
  return Contains(name, "_SaveData") && Contains(name, "_01");
}

bool IsSystemSaveDataName(const std::string& name) { return Contains(name, "_SystemSaveData"); }

CSaveLoad::~CSaveLoad() { Join(); }

bool CSaveLoad::write(const std::string& name, const std::string& data) {
  // run() reads Name, Mode and Data, so an earlier job must end before they are overwritten.
  Join();
  if (IsSaveDataName(name)) {
    if (!ProbeParts(name)) return false;
  } else {
    if (!IsSaveBlocked() && IsSystemSaveDataName(name) && !ProbeSystem(name)) return false;
    // A probe that failed earlier refuses this write too.
    if (ErrorFlag) return false;
  }
  Name = SysMapSavePath(name);
  Mode = kModeWrite;
  Data = data;
  Start();
  // True means the job was started, not that the data reached the disk.
  return true;
}

std::string CSaveLoad::read(const std::string& name) {
  return ReadSaveFile(SysIsSavePath(name) ? SysMapSavePath(name) : name);
}

bool CSaveLoad::erase() {
  Join();
  Mode = kModeErase;
  Start();
  return true;
}

bool CSaveLoad::wait() {
  if (ErrorFlag) return false;
  return Poll();
}

void CSaveLoad::run() {
  if (Mode == kModeWrite) {
    WriteSaveFile(SaveDiskPath(Name), Data);  // a failure ends silently
  } else if (Mode == kModeErase) {
    // Slot 3 gives "data:/data3_H", then "data:/data3_0" to "data:/data3_3". Results are ignored,
    // so one failed deletion does not stop the others.
    for (const char* form : {"data:/data%d_H", "data:/data%d_0", "data:/data%d_1",
                             "data:/data%d_2", "data:/data%d_3"}) {
      char name[64];
      std::snprintf(name, sizeof name, form, SlotNumber);
      SysDeleteFile(name);
    }
  }
}

bool CSaveLoad::ProbeOne(const std::string& partName, const std::string& content) {
  const std::string path = SaveDiskPath(partName);
  // Existing content is written back as it was read, which tests the real file without changing
  // its data.
  const bool ok = content == kSaveNone ? ProbeNewFile(path) : WriteSaveFile(path, content);
  if (!ok) ErrorFlag = true;
  return ok;
}

bool CSaveLoad::ProbeParts(const std::string& name) {
  const size_t at = name.find("_01");
  for (int k = 0; k < 5; ++k) {
    Parts[k].name = name;
    // Replaces the last digit of "_01", giving "_01" to "_05". The name must contain "_01", which
    // IsSaveDataName has checked in write().
    Parts[k].name[at + 2] = static_cast<char>('1' + k);
    Parts[k].content = read(Parts[k].name);
  }
  // Probing starts only after all five parts are read, and stops at the first failure.
  for (const Part& part : Parts) {
    if (!ProbeOne(part.name, part.content)) break;
  }
  return ReportProbe();
}

bool CSaveLoad::ProbeSystem(const std::string& name) {
  ProbeName = name;
  ProbeContent = read(name);
  // The result shows in ErrorFlag, which ReportProbe checks next.
  ProbeOne(ProbeName, ProbeContent);
  if (!ReportProbe()) {
    // From now on write() skips the system data probe, and with it this message.
    SetSaveBlocked();
    return false;
  }
  return true;
}

bool CSaveLoad::ReportProbe() {
  if (!ErrorFlag) return true;
  MessageBoxA(nullptr, "Could not write data.", "Error", MB_ICONERROR);
  return false;
}

std::string DataRead(const std::string& name) { return ReadSaveFile(name); }

bool DataRemove(const std::string& name) { return SysDeleteFile(name.c_str()); }
