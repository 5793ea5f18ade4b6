// The console's link to a server: in this process (TLocalLink) or over the
// admin port (TRemoteLink). The console reaches a server only through these
// five operations.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAdminLink {
 public:
  virtual ~TAdminLink() = default;
  virtual bool Alive() = 0;
  // The status block (status line, then who lines); false when unavailable.
  virtual bool Status(std::vector<std::string>* lines) = 0;
  // New log lines from `*next` on; advances *next.
  virtual std::vector<std::string> FetchLog(int64_t* next) = 0;
  virtual void Command(const std::string& commandLine, std::vector<std::string>& out) = 0;
  virtual bool Stopping() = 0;
};
