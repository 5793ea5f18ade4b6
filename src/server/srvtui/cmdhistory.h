// The console's command history, walked with Up and Down.
#pragma once
#include <string>
#include <vector>

class TCmdHistory {
 public:
  // The oldest commands are forgotten beyond this many.
  static constexpr size_t kMaxEntries = 500;

  // Appends unless it equals the last entry; the position goes past the end.
  void Add(const std::string& command);
  // Up: one entry back (not before the first); true and the entry, or false
  // when the history is empty.
  bool Back(std::string* entry);
  // Down: the next entry, or past the end with an empty text.
  std::string Forward();
  size_t Size() const { return entries_.size(); }

 private:
  std::vector<std::string> entries_;
  size_t pos_ = 0;  // entries_.size(): past the end
};
