/*
 * Keeps up to kMaxEntries commands with a cursor pos_ that Back and Forward move; Add always puts
 * the cursor past the end.
 */
#include "server/srvtui/cmdhistory.h"

void TCmdHistory::Add(const std::string& command) {
  if (entries_.empty() || entries_.back() != command) entries_.push_back(command);
  if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin());
  pos_ = entries_.size();
}

bool TCmdHistory::Back(std::string* entry) {
  if (entries_.empty()) return false;
  // At the first entry, Back keeps returning it.
  if (pos_ > 0) --pos_;
  *entry = entries_[pos_];
  return true;
}

std::string TCmdHistory::Forward() {
  if (pos_ + 1 < entries_.size()) return entries_[++pos_];
  pos_ = entries_.size();
  return std::string();
}
