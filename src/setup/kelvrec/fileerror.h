// The error the game data files raise when a file cannot be opened, read or
// written. The message is the whole text shown (or discarded) at the top.
#pragma once
#include <stdexcept>
#include <string>

class EFileError : public std::runtime_error {
 public:
  explicit EFileError(const std::string& message) : std::runtime_error(message) {}
};
