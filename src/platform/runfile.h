// The run file: an empty file held open and locked exclusively while a server
// runs in a folder. Holding it is the lock; its content is never used.
#pragma once
#include <string>

namespace plat {

class TRunFile {
 public:
  TRunFile() = default;
  ~TRunFile();
  TRunFile(const TRunFile&) = delete;
  TRunFile& operator=(const TRunFile&) = delete;

  // Creates (or opens) the file and takes the exclusive hold. False when
  // another process holds it or the file cannot be made.
  bool Acquire(const std::string& path);
  // Releases the hold and closes the file (does not delete it).
  void Release();
  // Deletes the file and releases the hold, in the order that keeps the lock
  // sound: a process that opened the file just before cannot end up holding
  // a deleted file while a third takes a new one. Use this rather than
  // Release followed by RemoveFile.
  void ReleaseAndDelete();
  bool Held() const { return handle_ != -1; }

 private:
  long long handle_ = -1;
  std::string path_;
};

}  // namespace plat
