#include "game/gameio.h"

#include <algorithm>
#include <climits>

#include "common/text.h"
#include "game/colours.h"
#include "platform/clock.h"

namespace {

// Fewer rows than this leave no room for a menu and its prompt; a report
// of fewer is taken as this many.
constexpr int kMinRows = 8;
constexpr int kMaxRows = 1000;
// How long the rest of an escape sequence may take to follow its ESC.
constexpr int kEscapeFollowMs = 40;
constexpr size_t kMaxEscapeLength = 16;
constexpr size_t kReadChunk = 256;

const char kMoreText[] = "`8-- more --`7";

}  // namespace

TGameIo::TGameIo(TByteLink& link, bool ansi, int rows, TClock clock)
    : link_(link),
      ansi_(ansi),
      rows_(std::min(std::max(rows, kMinRows), kMaxRows)),
      clock_(std::move(clock)) {}

TGameIo::TGameIo(TByteLink& link, bool ansi, int rows)
    : TGameIo(link, ansi, rows, [] { return plat::TickCount64(); }) {}

void TGameIo::SetTimeLimit(int64_t minutes) {
  deadline_ = clock_() + static_cast<uint64_t>(std::max<int64_t>(minutes, 0)) * 60000;
  if (deadline_ == 0) deadline_ = 1;
}

int64_t TGameIo::MinutesLeft() const {
  if (deadline_ == 0) return -1;
  const uint64_t now = clock_();
  if (now >= deadline_) return 0;
  return static_cast<int64_t>((deadline_ - now + 59999) / 60000);
}

void TGameIo::Send(const std::string& bytes) {
  // Once the player's side is gone nothing reaches them; writing on would
  // only fail again.
  if (end_ == TVisitEnd::kInputEnded) return;
  if (!link_.Write(bytes)) end_ = TVisitEnd::kInputEnded;
}

void TGameIo::Write(const std::string& text) { Send(RenderColourCodes(text, ansi_)); }

void TGameIo::Line(const std::string& text) {
  if (linesShown_ >= rows_ - 1) MorePrompt();
  Write(text);
  Send("\r\n");
  ++linesShown_;
}

void TGameIo::ClearScreen() {
  // A plain terminal cannot clear: a blank line sets the new screen apart,
  // and takes a row.
  Send(ansi_ ? "\x1b[0m\x1b[2J\x1b[H" : "\r\n");
  linesShown_ = ansi_ ? 0 : 1;
}

void TGameIo::EraseLine(size_t width) {
  Send(ansi_ ? "\r\x1b[K" : "\r" + std::string(width, ' ') + "\r");
}

void TGameIo::MorePrompt() {
  Write(kMoreText);
  ReadKey();
  EraseLine(VisibleLength(kMoreText));
  linesShown_ = 0;
}

int TGameIo::NextByte(int waitMs) {
  const uint64_t waitEnd = waitMs >= 0 ? clock_() + static_cast<uint64_t>(waitMs) : 0;
  while (inPos_ >= in_.size()) {
    if (end_ != TVisitEnd::kNone) return -1;
    const uint64_t now = clock_();
    if (deadline_ != 0 && now >= deadline_) {
      end_ = TVisitEnd::kTimeUp;
      return -1;
    }
    int64_t timeout = -1;
    if (deadline_ != 0) timeout = static_cast<int64_t>(deadline_ - now);
    if (waitMs >= 0) {
      if (now >= waitEnd) return -2;
      const int64_t left = static_cast<int64_t>(waitEnd - now);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    const TLinkWait wait = link_.WaitInput(static_cast<int>(std::min<int64_t>(timeout, INT_MAX)));
    if (wait == TLinkWait::kGone) {
      end_ = TVisitEnd::kInputEnded;
      return -1;
    }
    if (wait == TLinkWait::kTimeout) continue;
    char buf[kReadChunk];
    const size_t got = link_.Read(buf, sizeof buf);
    if (got == 0) {
      end_ = TVisitEnd::kInputEnded;
      return -1;
    }
    in_.assign(buf, got);
    inPos_ = 0;
  }
  return static_cast<unsigned char>(in_[inPos_++]);
}

bool TGameIo::SkipEscapeSequence() {
  // ESC [ params final, or ESC O final: a cursor or function key.
  int b = NextByte(kEscapeFollowMs);
  if (b != '[' && b != 'O') {
    if (b >= 0) --inPos_;  // not a sequence: the byte is the next key
    return false;
  }
  for (size_t n = 0; n < kMaxEscapeLength; ++n) {
    b = NextByte(kEscapeFollowMs);
    if (b < 0 || (b >= 0x40 && b <= 0x7E)) break;
  }
  return true;
}

int TGameIo::ReadKey() {
  for (;;) {
    const int b = NextByte(-1);
    if (b < 0) return 0;
    if (b == 0) continue;
    const bool wasAfterCr = afterCr_;
    afterCr_ = b == '\r';
    if (b == '\n') {
      if (wasAfterCr) continue;
      linesShown_ = 0;
      return kKeyEnter;
    }
    // A lone ESC is a key of its own; a cursor key's sequence is no key.
    if (b == kKeyEscape && SkipEscapeSequence()) continue;
    linesShown_ = 0;
    return b;
  }
}

int TGameIo::ReadChoice(const std::string& keys) {
  for (;;) {
    const int key = ReadKey();
    if (key == 0) return 0;
    const int upper = static_cast<unsigned char>(UpperChar(static_cast<char>(key)));
    if (keys.find(static_cast<char>(upper)) == std::string::npos) continue;
    if (upper > 32 && upper < 127) Write(std::string(1, static_cast<char>(upper)));
    Send("\r\n");
    linesShown_ = 1;
    return upper;
  }
}

std::string TGameIo::ReadLine(size_t maxLen) { return ReadText(maxLen, false); }

std::string TGameIo::ReadText(size_t maxLen, bool digitsOnly) {
  std::string text;
  for (;;) {
    const int key = ReadKey();
    if (key == 0) return text;
    if (key == kKeyEnter) break;
    if (key == 8 || key == 127) {
      if (!text.empty()) {
        text.pop_back();
        Send("\b \b");
      }
      continue;
    }
    if (key < 32 || key > 126 || key == '`' || text.size() >= maxLen) continue;
    if (digitsOnly && (key < '0' || key > '9')) continue;
    text += static_cast<char>(key);
    Send(std::string(1, static_cast<char>(key)));
  }
  Send("\r\n");
  linesShown_ = 1;
  return text;
}

bool TGameIo::ReadNumber(int64_t* value, int maxDigits) {
  const std::string text = ReadText(static_cast<size_t>(maxDigits), true);
  return !text.empty() && TryParseInt64(text, value);
}

bool TGameIo::AskYesNo(const std::string& question) {
  Write(question + " `8(Y/N)`7 ");
  return ReadChoice("YN") == 'Y';
}

void TGameIo::Pause() {
  const std::string prompt = "  `8Press a key to go on...`7";
  Write(prompt);
  ReadKey();
  EraseLine(VisibleLength(prompt));
}
