// Helpers for driving kelvcfg's editors over pipes: one step of keys and the
// screen text that must follow them, and player.bin records built byte by
// byte from the file's layout (so the tests do not share the program's
// record code).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/cfgrun.h"
#include "e2e/client.h"

namespace e2e {

// Sends `keys`, then waits for `expect` in what kelvcfg writes after them.
inline ::testing::AssertionResult Step(TCfgProcess& cfg, const std::string& keys,
                                       const std::string& expect, int timeoutMs = 10000) {
  const size_t mark = cfg.Mark();
  if (!cfg.Send(keys)) return ::testing::AssertionFailure() << "cannot send " << Visible(keys);
  if (cfg.WaitFor(expect, timeoutMs, mark)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "after " << Visible(keys) << " no " << Visible(expect) << " in:\n"
         << Visible(Tail(cfg.Output().substr(mark)));
}

// The text as a terminal shows it, without its escape sequences (ESC [ ... final).
inline std::string ShownText(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\033' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      out.push_back(bytes[i]);
      continue;
    }
    i += 2;
    while (i < bytes.size() &&
           !((bytes[i] >= 'A' && bytes[i] <= 'Z') || (bytes[i] >= 'a' && bytes[i] <= 'z'))) {
      ++i;
    }
  }
  return out;
}

// Starts kelvcfg on the folder and waits for the main menu.
inline ::testing::AssertionResult StartAtMenu(TCfgProcess& cfg, const std::string& dir) {
  ::testing::AssertionResult started = cfg.Start({"-p", dir});
  if (!started) return started;
  if (cfg.WaitFor("Main Menu", 10000) && cfg.WaitFor("  Choice: ", 10000)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no main menu:\n" << Visible(cfg.Output());
}

// Quits from the main menu and expects exit code 0.
inline ::testing::AssertionResult QuitFromMenu(TCfgProcess& cfg) {
  int code = -1;
  if (!cfg.Send("q") || !cfg.WaitExit(10000, &code)) {
    return ::testing::AssertionFailure() << "kelvcfg did not end:\n" << Visible(Tail(cfg.Output()));
  }
  if (code != 0) return ::testing::AssertionFailure() << "exit code " << code;
  return ::testing::AssertionSuccess();
}

// Byte offsets of player.bin's fields (807 bytes a record).
namespace prec {
constexpr size_t kSize = 807;
constexpr size_t kName = 0, kRealName = 20, kHitPoints = 70, kMaxHitPoints = 76;
constexpr size_t kWeaponNum = 78, kWeaponName = 79, kForestFights = 100, kGold = 104;
constexpr size_t kDefence = 112, kStrength = 114, kCharm = 116, kLevel = 120, kLastDay = 121;
constexpr size_t kArmourName = 125, kArmourNum = 145, kDead = 146, kExperience = 150;
constexpr size_t kSex = 154, kFlag162 = 162, kOnNow = 163, kTimeText = 164, kMarriedTo = 181;
constexpr size_t kDayFlags = 189, kMaelisCount = 194, kFlag196 = 196, kText197 = 197;
constexpr size_t kText452 = 452, kText708 = 708;
}  // namespace prec

// One player record's bytes.
class TPlayerBytes {
 public:
  // The record the game starts a player with, named `name`.
  explicit TPlayerBytes(const std::string& name) : b_(prec::kSize, '\0') {
    Text(prec::kName, 20, name);
    Int(prec::kHitPoints, 2, 20);
    Int(prec::kMaxHitPoints, 2, 20);
    Int(prec::kWeaponNum, 1, 1);
    Text(prec::kWeaponName, 20, "Stick");
    Int(prec::kForestFights, 2, 15);
    Int(prec::kGold, 4, 500);
    Int(prec::kDefence, 2, 1);
    Int(prec::kStrength, 2, 10);
    Int(prec::kCharm, 2, 1);
    Int(prec::kLevel, 1, 1);
    Int(prec::kLastDay, 4, 0x80000000LL);
    Text(prec::kArmourName, 20, "Coat");
    Int(prec::kArmourNum, 1, 1);
    Int(prec::kExperience, 4, 1);
    Text(prec::kSex, 1, "M");
    Text(prec::kTimeText, 5, "00:00");
    Int(prec::kMarriedTo, 2, -1);
    Flag(prec::kDayFlags + 1, true);
  }
  // A little-endian integer of `width` bytes (two's complement for negatives).
  TPlayerBytes& Int(size_t at, int width, int64_t v) {
    const uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < width; ++i)
      b_[at + static_cast<size_t>(i)] = static_cast<char>(u >> (8 * i));
    return *this;
  }
  TPlayerBytes& Text(size_t at, size_t width, const std::string& s) {
    b_.replace(at, width, std::string(width, '\0'));
    b_.replace(at, s.size() < width ? s.size() : width, s.substr(0, width));
    return *this;
  }
  TPlayerBytes& Flag(size_t at, bool v) {
    b_[at] = v ? '\xFF' : '\0';
    return *this;
  }
  TPlayerBytes& Byte(size_t at, char c) {
    b_[at] = c;
    return *this;
  }
  const std::string& Bytes() const { return b_; }

 private:
  std::string b_;
};

inline int64_t IntAt(const std::string& bytes, size_t at, int width) {
  uint64_t u = 0;
  for (int i = 0; i < width; ++i) {
    u |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]))
         << (8 * i);
  }
  return static_cast<int64_t>(u);
}

// Record n of a player.bin's content.
inline std::string RecordOf(const std::string& file, int n) {
  return file.substr(static_cast<size_t>(n) * prec::kSize, prec::kSize);
}

}  // namespace e2e
