// The save job of the scripts ("SaveLoad") and the save functions beside it.
//
// `write` first probes, on the calling thread, that the target files can be
// written (all five parts of a slot save, or the system save), showing
// "Could not write data." when they cannot; then the job's thread writes the
// file.  A job whose probe failed refuses later writes; scripts make a new
// one.  A `write` or `erase` on a job whose thread still runs waits for
// that thread first.
#pragma once

#include <string>

#include "IPreload.h"

// "_SaveData" and "_01" anywhere in the name: a slot save of five parts.
bool IsSaveDataName(const std::string& name);
// "_SystemSaveData" anywhere in the name.
bool IsSystemSaveDataName(const std::string& name);

class CSaveLoad : public IPreload {
 public:
  CSaveLoad() = default;
  ~CSaveLoad() override;

  // Probes, then starts the thread that writes `data` under `name`; false
  // (and nothing written) when the probe failed or the job is in error.
  bool write(const std::string& name, const std::string& data);
  // A save file's payload, "@none@" or "@error@"; "savedata0:" names are
  // mapped into the save folder.
  std::string read(const std::string& name);
  // Starts erase mode (which deletes nothing on this platform); true.
  bool erase();
  // True while the thread runs and the job is not in error.
  bool wait() override;

  bool HasError() const { return ErrorFlag; }

 protected:
  void run() override;

 private:
  bool ProbeParts(const std::string& name);
  bool ProbeSystem(const std::string& name);
  // Makes sure `partName` can be written, keeping what it holds; false
  // (error flag set) when it cannot.
  bool ProbeOne(const std::string& partName, const std::string& content);
  bool ReportProbe();

  struct Part {
    std::string name;
    std::string content;
  };

  std::string Name;
  std::string Data;
  int Mode = 0;
  int SlotNumber = 0;
  bool ErrorFlag = false;
  Part Parts[5];
  std::string ProbeName;
  std::string ProbeContent;
};

// Script functions: a save file read through the file layer (no
// "savedata0:" mapping of its own: the file layer's read mapping applies),
// and deletion of the file a save name maps to (true).
std::string DataRead(const std::string& name);
bool DataRemove(const std::string& name);
