// Stand-ins for the console's terminal and link: a terminal that replays a
// script of keys and keeps what each row shows, and a link that answers
// from tables and records every command it was sent.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/conscreen.h"
#include "server/srvtui/adminlink.h"

namespace fakes {

inline plat::TConKey Ch(unsigned char c) { return {plat::EConKey::Char, c}; }
inline plat::TConKey Key(plat::EConKey k) { return {k, 0}; }
const plat::TConKey kEnter = Ch(13);
const plat::TConKey kEsc = Ch(27);

class TFakeTerm : public plat::TConScreen {
 public:
  struct TWritten {
    std::string Text;
    int Fg, Bg;
  };
  // One scripted step: a key, or an action run when the console asks for
  // its next key (that read then finds none).
  struct TStep {
    plat::TConKey Key;
    std::function<void()> Action;
  };

  int Cols = 80, Rows = 25;
  std::deque<TStep> Script;
  std::map<int, TWritten> Screen;  // row -> what it shows
  std::vector<int> WrittenRows;    // every WriteAt, in order
  std::string Title;
  int Suspends = 0, Resumes = 0, Clears = 0;
  bool CloseWhenDone = true;  // an empty script reads as a close request

  void Keys(const std::vector<plat::TConKey>& keys) {
    for (const auto& k : keys) Script.push_back({k, nullptr});
  }
  void Type(const std::string& text) {
    for (char c : text) Script.push_back({Ch(static_cast<unsigned char>(c)), nullptr});
  }
  void Line(const std::string& text) {
    Type(text);
    Keys({kEnter});
  }
  void Then(std::function<void()> action) { Script.push_back({{}, std::move(action)}); }

  // The text of a row, trailing blanks removed.
  std::string Row(int row) const {
    auto it = Screen.find(row);
    if (it == Screen.end()) return "";
    std::string s = it->second.Text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  const TWritten* At(int row) const {
    auto it = Screen.find(row);
    return it == Screen.end() ? nullptr : &it->second;
  }
  bool Shows(const std::string& text) const {
    for (const auto& r : Screen)
      if (r.second.Text.find(text) != std::string::npos) return true;
    return false;
  }

  void Size(int* cols, int* rows) override {
    *cols = Cols;
    *rows = Rows;
  }
  bool ReadKey(int, plat::TConKey* key) override {
    if (closing_ || Script.empty()) {
      if (!closing_ && !CloseWhenDone) return false;
      *key = Key(plat::EConKey::Close);
      return true;
    }
    TStep step = Script.front();
    Script.pop_front();
    if (step.Action) {
      step.Action();
      return false;
    }
    *key = step.Key;
    return true;
  }
  void WriteAt(int row, int col, const std::string& text, int fg, int bg) override {
    Screen[row] = {text, fg, bg};
    WrittenRows.push_back(row);
  }
  void PlaceCursor(int, int) override {}
  void ShowCursor(bool) override {}
  void SetTitle(const std::string& title) override { Title = title; }
  void Clear() override {
    Screen.clear();
    ++Clears;
  }
  void Flush() override {}
  void Suspend() override { ++Suspends; }
  void Resume() override { ++Resumes; }
  void RequestClose() override { closing_ = true; }
  bool CloseRequested() const override { return closing_; }

 private:
  bool closing_ = false;
};

class TFakeLink : public TAdminLink {
 public:
  bool IsAlive = true;
  bool IsStopping = false;
  bool StatusOk = true;
  std::vector<std::string> StatusBlock = {"KELV Test\t1.4.2\t23\t513\t65\t0\t32\tconsole"};
  std::vector<std::string> LogLines;  // numbered from 0
  std::vector<std::string> Commands;  // every command line received
  // Answers for commands (after they are recorded); none: no lines.
  std::function<void(const std::string&, std::vector<std::string>&)> OnCommand;

  bool Alive() override { return IsAlive; }
  bool Status(std::vector<std::string>* lines) override {
    if (!StatusOk) return false;
    *lines = StatusBlock;
    return true;
  }
  std::vector<std::string> FetchLog(int64_t* next) override {
    std::vector<std::string> out;
    for (size_t i = static_cast<size_t>(*next); i < LogLines.size(); ++i)
      out.push_back(LogLines[i]);
    *next = static_cast<int64_t>(LogLines.size());
    return out;
  }
  void Command(const std::string& line, std::vector<std::string>& out) override {
    Commands.push_back(line);
    if (OnCommand) OnCommand(line, out);
  }
  bool Stopping() override { return IsStopping; }
};

}  // namespace fakes
