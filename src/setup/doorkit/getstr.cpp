#include "setup/doorkit/getstr.h"

#include "setup/doorkit/door.h"
#include "setup/doorkit/keys.h"

namespace {

// The attribute with foreground and background swapped; bright and blink stay.
int Reversed(int attr) { return (attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07); }

// The editor's state. The screen cursor always stands at `cursor` within the
// field, whose start is where the editor began.
class TLineEditor {
 public:
  explicit TLineEditor(const TGetStrOpts& opts) : opts_(opts), text_(opts.initial) {
    cursor_ = text_.size();
    highlighted_ = opts.highlight && !text_.empty();
  }

  void Draw() {
    if (opts_.showField && opts_.maxLen > 0) {
      Out(std::string(MaxLen(), ' '));
      MoveCursor(-static_cast<int>(MaxLen()));
    }
    if (highlighted_) {
      int colour = CurrentColour();
      SetColour(Reversed(colour));
      Out(text_);
      SetColour(colour);
    } else {
      Out(text_);
    }
  }

  // False when the line is finished.
  bool Handle(std::string key) {
    if (key.empty()) return opts_.timeout < 0;
    if (opts_.upperCase && key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
      key[0] = static_cast<char>(key[0] - 32);
    }
    if (key == "KEY_HOME" || key == "KEY_END" || key == "KEY_LEFT" || key == "KEY_RIGHT") {
      EndHighlight();
      size_t to = cursor_;
      if (key == "KEY_HOME") to = 0;
      if (key == "KEY_END") to = text_.size();
      if (key == "KEY_LEFT" && to > 0) --to;
      if (key == "KEY_RIGHT" && to < text_.size()) ++to;
      MoveTo(to);
    } else if (key == "\b" || key == "\x7f") {
      EraseHighlight();
      if (cursor_ > 0) {
        MoveTo(cursor_ - 1);
        DeleteAtCursor();
      }
    } else if (key == "KEY_DEL") {
      EraseHighlight();
      if (cursor_ < text_.size()) DeleteAtCursor();
    } else if (key == "\r") {
      EndHighlight();
      return false;
    } else if (key.size() == 1 && key[0] >= 32 && key[0] <= 126) {
      Type(key[0]);
    }
    return true;
  }

  const std::string& Text() const { return text_; }

 private:
  size_t MaxLen() const { return opts_.maxLen > 0 ? static_cast<size_t>(opts_.maxLen) : 0; }

  void MoveTo(size_t pos) {
    MoveCursor(static_cast<int>(pos) - static_cast<int>(cursor_));
    cursor_ = pos;
  }

  // Highlighting ends keeping the text, shown plainly.
  void EndHighlight() {
    if (!highlighted_) return;
    highlighted_ = false;
    MoveTo(0);
    Out(text_);
    cursor_ = text_.size();
  }

  // Highlighting ends by blanking the text: the first edit replaces it whole.
  void EraseHighlight() {
    if (!highlighted_) return;
    highlighted_ = false;
    MoveTo(0);
    Out(std::string(text_.size(), ' '));
    MoveCursor(-static_cast<int>(text_.size()));
    text_.clear();
  }

  // Removes the character under the cursor and redraws the rest of the line.
  void DeleteAtCursor() {
    text_.erase(cursor_, 1);
    std::string rest = text_.substr(cursor_);
    Out(rest + " ");
    MoveCursor(-static_cast<int>(rest.size() + 1));
  }

  void Type(char c) {
    if (opts_.digitsOnly && !(c >= '0' && c <= '9')) {
      // The text and cursor as they will be once a highlight is erased.
      bool first = highlighted_ || cursor_ == 0;
      bool hasMinus = !highlighted_ && text_.find('-') != std::string::npos;
      if (c != '-' || !first || hasMinus) return;
    }
    EraseHighlight();
    if (text_.size() >= MaxLen()) return;
    text_.insert(cursor_, 1, c);
    std::string rest = text_.substr(cursor_);
    Out(rest);
    cursor_ += 1;
    MoveCursor(-static_cast<int>(rest.size() - 1));
  }

  const TGetStrOpts& opts_;
  std::string text_;
  size_t cursor_ = 0;
  bool highlighted_ = false;
};

}  // namespace

std::string GetStr(const TGetStrOpts& opts) {
  int saved = CurrentColour();
  if (opts.colour >= 0) SetColour(opts.colour);
  TLineEditor editor(opts);
  editor.Draw();
  while (editor.Handle(GetKey(opts.timeout))) {
  }
  if (opts.newLine) Out("\r\n");
  SetColour(saved);
  return editor.Text();
}
