// A plain file opened for one whole read or one whole write, the way the
// save code uses it: no handle stays open between calls.
#pragma once

#include <cstdint>
#include <string>

class CFile {
 public:
  static constexpr int kModeRead = 0;   // an existing file, for reading
  static constexpr int kModeWrite = 1;  // created or truncated, for writing
  static constexpr int kFailure = -1;

  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  // '\\' in the path becomes '/'.  0 on success; on failure "Can not open"
  // and the path go to LogPrint and kFailure is answered.
  virtual int Open(const std::string& path, int mode);
  // Not supported by this kind of file: always kFailure.
  virtual int Reopen();
  virtual bool Close();
  // Reads until `count` bytes or the end of the file.
  virtual bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);
  // Writes all `count` bytes or fails.
  virtual bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten);

  // Pushes written bytes to the disk.
  bool Sync();
  // The last write time in local time, as 100-nanosecond ticks since
  // 1601-01-01; false while closed or when the query fails.
  bool GetLastWriteTime(uint64_t* time) const;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};
