/*
 * Runs a sysop-to-caller chat on the caller's terminal and shows the sysop's messages to callers
 * at the menu. SysopAtMenu takes the node's pending work: it injects keys, prints messages and
 * reprints the prompt, and starts RunCallerChat when a chat is wanted. RunCallerChat opens a chat
 * with BeginCallerChat and points the terminal and slot at its own wake event. Each turn it trades
 * lines with ExchangeChatLines and feeds the caller's keys to TChatScreen. When the chat ends it
 * restores both wakes.
 */
#include "server/srvconn/callerchat.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "common/text.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"

namespace {

// Lines each half keeps: a screenful at most.
constexpr size_t kHalfLines = 100;
// Without a wake event, how often the chat looks for the sysop's lines.
constexpr int kUnwokenLookMs = 200;

std::string Sgr(const TTerm& t, const char* code) {
  return t.Ansi() ? std::string("\x1b[") + code + "m" : std::string();
}

// Always emits the cursor-move sequence, so it is only used on paths that have already checked for
// ANSI.
std::string At(int row, int col) { return Format("\x1b[%d;%dH", row, col); }

// The split screen: the sysop's lines above, the caller's below, the line
// being typed at the bottom.
class TChatScreen {
 public:
  explicit TChatScreen(TTerm& t) : t_(t) {}

  void Open() {
    if (!t_.Ansi()) {
      t_.SendLine("");
      t_.SendLine(kChatRequestLine);
      t_.SendLine("(Type a line and press Enter; the sysop ends the chat.)");
      t_.Send("> ");
      return;
    }
    Draw();
  }

  void Heard(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    for (const std::string& l : lines) Keep(&sysop_, l);
    if (!t_.Ansi()) {
      // Said under the line being typed, which is then written again.
      std::string out = "\r\n";
      for (const std::string& l : lines) out += "Sysop: " + l + "\r\n";
      t_.Send(out + "> " + typed_);
      return;
    }
    Draw();
  }

  // One key of the caller's; a finished line goes into *said.
  void Key(char c, std::vector<std::string>* said) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == 13) {
      said->push_back(typed_);
      Keep(&caller_, typed_);
      typed_.clear();
      if (t_.Ansi())
        Draw();
      else
        t_.Send("\r\n> ");
    } else if (b == 8 || b == 127) {
      if (typed_.empty()) return;
      typed_.pop_back();
      t_.Send("\b \b");
    } else if (b >= 32 && typed_.size() < kChatLineLength && typed_.size() + 4 < Cols()) {
      typed_.push_back(c);
      t_.Send(std::string(1, c));
    }
  }

 private:
  size_t Cols() const { return static_cast<size_t>(std::max(t_.Cols(), 40)); }
  static void Keep(std::deque<std::string>* half, const std::string& line) {
    half->push_back(line);
    if (half->size() > kHalfLines) half->pop_front();
  }

  void DrawHalf(std::string* out, int top, int rows, const std::deque<std::string>& lines) {
    const size_t shown = std::min(static_cast<size_t>(std::max(rows, 0)), lines.size());
    for (int r = 0; r < rows; ++r) {
      *out += At(top + r, 1) + "\x1b[K";
      const size_t k = static_cast<size_t>(r);
      if (k < shown) *out += lines[lines.size() - shown + k].substr(0, Cols() - 1);
    }
  }

  void Draw() {
    // With 24 rows: the sysop rule is on row 2 and sysop lines on rows 3 to 11. The caller rule is
    // on row 12, caller lines on rows 13 to 23, and the typed line on row 24.
    const int rows = std::max(t_.Rows(), 10);
    const int mid = rows / 2;
    const std::string rule(Cols() - 1, '-');
    std::string out = Sgr(t_, "0") + "\x1b[2J" + At(1, 1) + Sgr(t_, "1;33") + kChatRequestLine;
    out += At(2, 1) + Sgr(t_, "0;36") + ("-- Sysop " + rule).substr(0, Cols() - 1) + Sgr(t_, "1;37");
    DrawHalf(&out, 3, mid - 3, sysop_);
    out += At(mid, 1) + Sgr(t_, "0;36") + ("-- You " + rule).substr(0, Cols() - 1) + Sgr(t_, "0;37");
    DrawHalf(&out, mid + 1, rows - mid - 1, caller_);
    out += At(rows, 1) + "\x1b[K" + Sgr(t_, "1;32") + "> " + Sgr(t_, "0;37") + typed_;
    t_.Send(out);
  }

  TTerm& t_;
  std::deque<std::string> sysop_, caller_;
  std::string typed_;
};

// Drops the rest of an escape sequence (an arrow key) from the front of the
// caller's input; the chat has no use for them.
void SkipEscape(std::string* in, size_t* i) {
  // Only CSI sequences are skipped. *i is left on the final byte, so the caller's ++i steps past
  // it. A lone ESC, or ESC followed by another byte, drops just the ESC. An unfinished sequence
  // drops the rest of the input.
  if (*i + 1 < in->size() && (*in)[*i + 1] == '[') {
    size_t k = *i + 2;
    while (k < in->size() && !((*in)[k] >= 64 && (*in)[k] <= 126)) ++k;
    *i = std::min(k, in->size() - 1);
  }
}

}  // namespace

void RunCallerChat(TTerm& t, int slot, plat::TWakeEvent* slotWake) {
  const int chat = BeginCallerChat(slot);
  if (chat == 0) return;
  plat::TWakeEvent wake;
  const plat::TWakeEvent* termWake = t.Wake();
  // Without a valid event the loop falls back to polling every kUnwokenLookMs.
  if (wake.Valid()) {
    t.SetWake(&wake);
    SetSlotWake(slot, &wake);
  }
  TChatScreen screen(t);
  screen.Open();
  std::vector<std::string> said, heard;
  for (;;) {
    // Reset before the exchange, so that a line posted after it still wakes the Poll below.
    wake.Reset();
    t.ClearWoken();
    // A false answer ends the chat, but the lines heard on that last exchange are still shown.
    if (!ExchangeChatLines(slot, chat, said, &heard)) {
      said.clear();
      screen.Heard(heard);
      break;
    }
    said.clear();
    screen.Heard(heard);
    if (t.Closed() || SlotKicked(slot)) break;
    if (!t.HasInput()) t.Poll(wake.Valid() ? -1 : kUnwokenLookMs);
    // Everything the caller types is the chat's: nothing reaches the game.
    std::string in = t.TakeInput();
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] == 27)
        SkipEscape(&in, &i);
      else
        screen.Key(in[i], &said);
    }
  }
  EndCallerChat(slot, chat);
  // The slot wake is put back only when it was replaced. The terminal always gets its earlier wake
  // again.
  if (wake.Valid()) SetSlotWake(slot, slotWake);
  t.SetWake(termWake);
  t.ClearWoken();
}

std::string MessageAtBottom(const std::string& text, const TTerm& t) {
  if (!t.Ansi()) return "\r\nSysop: " + text + "\r\n";
  // ESC 7 saves and ESC 8 restores the cursor, so the caller's screen position survives. The text
  // is cut to Cols - 8, never below 10.
  return "\x1b" "7" + At(std::max(t.Rows(), 1), 1) + "\x1b[0;1;33m\x1b[K" + "Sysop: " +
         text.substr(0, static_cast<size_t>(std::max(t.Cols() - 8, 10))) + "\x1b[0m\x1b" "8";
}

std::string MessageLine(const std::string& text, bool ansi) {
  return (ansi ? "\x1b[1;33m" : "") + std::string("  Sysop: ") + text + (ansi ? "\x1b[0;37m" : "");
}

bool SysopAtMenu(TConnThread& s, plat::TWakeEvent* slotWake, const std::string& prompt) {
  TNodeWork work = TakeNodeWork(s.Slot(), true);
  TTerm& t = s.Term();
  if (!work.Keys.empty()) t.InjectInput(work.Keys);
  if (!work.Messages.empty()) {
    TTerm::THold oneSend(t);
    t.SendLine("");
    for (const std::string& m : work.Messages) t.SendLine(MessageLine(m, t.Ansi()));
    // The prompt is written again after the messages, since they pushed it off the line the caller
    // was typing on.
    t.Send(prompt);
  }
  // True only when a chat was run.
  if (!work.ChatWanted) return false;
  RunCallerChat(t, s.Slot(), slotWake);
  return true;
}

std::string RedrawKeyBytes(const std::string& setting) {
  const std::string v = Trim(setting);
  if (v.size() == 2 && v[0] == '^') {
    const char c = UpperChar(v[1]);
    // Caret notation: "^A" gives byte 1 and "^[" gives 27. The letter is upper-cased first, so
    // "^a" also gives 1. Any other character after ^ gives an empty string.
    if (c >= '@' && c <= '_') return std::string(1, static_cast<char>(c - '@'));
    return std::string();
  }
  if (SameText(v, "Enter")) return "\r";
  if (SameText(v, "Esc")) return "\x1b";
  // A single character is used as it is; any other text gives an empty string.
  if (v.size() == 1) return v;
  return std::string();
}
