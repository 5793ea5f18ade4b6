// A data file shared with other programs that read and write it at the same
// time (the game's record files): opened for shared reading and writing,
// read and written at byte offsets, with exclusive byte-range locks that
// every program using the same ranges honours. The locks belong to this
// object's open file, not to the process: two objects on the same file
// exclude each other even inside one process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class TSharedFile {
 public:
  TSharedFile() = default;
  ~TSharedFile();  // closes (which drops every range still locked)
  TSharedFile(const TSharedFile&) = delete;
  TSharedFile& operator=(const TSharedFile&) = delete;

  // Opens the file for reading and writing (others may read, write and
  // delete it meanwhile), creating an empty one when there is none. False
  // and the system error code when it cannot be opened.
  bool Open(const std::string& path, int* errorCode);
  void Close();
  bool IsOpen() const { return handle_ != -1; }

  // Reads up to len bytes at offset; *got is short only at the end of the
  // file. False and the system error code on failure.
  bool ReadAt(int64_t offset, void* buf, size_t len, size_t* got, int* errorCode);
  // Writes len bytes at offset, growing the file as needed; *written < len
  // only when the system wrote less without reporting an error.
  bool WriteAt(int64_t offset, const void* data, size_t len, size_t* written, int* errorCode);
  // File size in bytes; false when it cannot be read.
  bool Size(int64_t* size);

  // Takes an exclusive lock on [offset, offset + len). With wait, blocks
  // until the range is free; without, fails at once when another holder has
  // it. The range may lie beyond the end of the file. A range this object
  // holds already must not be asked for again: Windows counts that as
  // another holder (and the waiting form would wait for ever).
  bool LockRange(int64_t offset, int64_t len, bool wait);
  // Releases a range exactly as it was locked (Windows frees no part of one).
  bool UnlockRange(int64_t offset, int64_t len);

 private:
  long long handle_ = -1;
};

}  // namespace plat
