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
  bool Held() const { return handle_ != -1; }

 private:
  long long handle_ = -1;
};

}  // namespace plat
