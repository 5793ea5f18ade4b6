/*
 * Connects the sysop's view of a node with the caller's session. Each slot has a TNode that its
 * TNodeTapImpl fills with everything sent to the caller: a picture of the screen, plus a copy for
 * each watching channel. The sysop side opens, reads, sends to and closes numbered channels, and
 * posts messages. It sets Attention and wakes the session, which collects the work with
 * TakeNodeWork or the chat calls. A session brackets its node's use with AttachNodeTap and
 * DetachNodeTap, and a node accepts channels and messages only while Live.
 */
#include "server/srvconn/nodetap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "platform/clock.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"

namespace {

// One sysop channel. Data holds what the sysop has not read yet: the caller's output for a spy, or
// the caller's chat lines ending in '\n'. Dropped counts bytes lost since the last read. Ended is
// set by detach, by close, or when the caller leaves a chat.
struct TChannel {
  int Id = 0;
  ENodeChannel Kind = ENodeChannel::Spy;
  int Slot = 0;
  uint64_t Opened = 0;  // tick count
  std::string Data;
  uint64_t Dropped = 0;
  bool Resync = false;
  bool Ended = false;
};

class TNodeTapImpl;

struct TNode {
  std::mutex Lock;
  std::condition_variable Changed;  // data for a channel, or its end
  // Decremented only when a closed channel is still in Channels; DetachNodeTap sets it to 0
  // itself.
  std::atomic<int> Spies{0};        // open spy channels: the send path looks without the lock
  std::atomic<bool> Attention{false};
  // Below: under Lock.
  bool Live = false;
  std::string Screen;
  int Rows = 24, Cols = 80;
  std::string Keys;
  std::deque<std::string> Messages;
  // A chat is wanted while ChatId is set and ChatRunning is not. OpenNodeChannel sets it,
  // BeginCallerChat starts it, and EndCallerChat or CloseNodeChannel clear it.
  int ChatId = 0;  // the chat channel, 0 when none
  bool ChatRunning = false;
  std::deque<std::string> ToCaller;
  std::vector<std::shared_ptr<TChannel>> Channels;
  std::unique_ptr<TNodeTapImpl> Tap;
};

TNode gNodes[kTappedSlots];

// OpenNodeChannel holds both locks. CloseNodeChannel and FindChannel release this lock before
// taking a node's lock.
std::mutex gChannelsLock;  // taken before a node's lock, never after
std::map<int, std::shared_ptr<TChannel>> gChannels;
int gLastId = 0;

using TGuard = std::lock_guard<std::mutex>;

// Slots are 0-based here; sysop calls pass 1-based node numbers and subtract one.
TNode* NodeOf(int slot) { return slot >= 0 && slot < kTappedSlots ? &gNodes[slot] : nullptr; }

// The clear-screen sequence every screen of the server and of a game begins
// with: the picture of the caller's screen starts again from it.
const char kClearScreen[] = "\x1b[2J";
constexpr size_t kClearScreenLen = sizeof kClearScreen - 1;

// Where the last clear-screen in `text` starts, or npos. Every byte a game
// sends passes here, so it looks only at ESC bytes, from the end (a generic
// search compares the whole sequence at every position).
size_t LastClearScreen(const std::string& text) {
  if (text.size() < kClearScreenLen) return std::string::npos;
  // The first index tried is size minus the sequence length. For a 6-byte "ab" + ESC[2J, that is
  // index 2, where the match is found.
  for (size_t i = text.size() - kClearScreenLen + 1; i-- > 0;)
    if (text[i] == '\x1b' && text.compare(i, kClearScreenLen, kClearScreen) == 0) return i;
  return std::string::npos;
}

// The screen grows to twice what is kept before its oldest part is cut, so
// a game that never clears its screen does not move the whole picture for
// every echo; readers take the newest kNodeScreenBytes.
constexpr size_t kScreenTrimBytes = 2 * kNodeScreenBytes;

std::string KeptScreen(const TNode& n) {
  const std::string& s = n.Screen;
  return s.size() > kNodeScreenBytes ? s.substr(s.size() - kNodeScreenBytes) : s;
}

class TNodeTapImpl : public TTermTap {
 public:
  explicit TNodeTapImpl(TNode& node) : node_(node) {}
  // A text holding a clear-screen replaces the picture from its last clear onward. A text of at
  // least kNodeScreenBytes replaces the picture with its own tail. Anything else is appended.
  void Copy(const std::string& text, int rows, int cols) override {
    TNode& n = node_;
    std::lock_guard<std::mutex> hold(n.Lock);
    n.Rows = rows;
    n.Cols = cols;
    const size_t clear = LastClearScreen(text);
    if (clear != std::string::npos)
      n.Screen.assign(text, clear, std::string::npos);
    else if (text.size() >= kNodeScreenBytes)
      n.Screen.assign(text, text.size() - kNodeScreenBytes, std::string::npos);
    else
      n.Screen += text;
    // Once the picture passes twice the kept size, it is cut back to the newest kNodeScreenBytes.
    if (n.Screen.size() > kScreenTrimBytes) n.Screen.erase(0, n.Screen.size() - kNodeScreenBytes);
    if (n.Spies.load(std::memory_order_relaxed) == 0) return;
    for (const std::shared_ptr<TChannel>& c : n.Channels) {
      if (c->Kind != ENodeChannel::Spy || c->Ended) continue;
      // Once Resync is set, later output only counts as Dropped until the watcher reads. The
      // reader then gets the kept screen rather than the lost stream.
      if (c->Resync || c->Data.size() + text.size() > kSpyBufferBytes) {
        // The watcher fell behind: the caller does not wait for it.
        c->Dropped += text.size();
        c->Resync = true;
      } else {
        c->Data += text;
      }
    }
    n.Changed.notify_all();
  }

 private:
  TNode& node_;
};

// Wakes the session of a slot where it waits (a game's relay, the menu, a
// chat). Never called with a node's lock held.
void WakeSession(int slot) { WakeSlot(slot); }

// Whole units, rounded down: 59999 ms gives "59 s", and 125000 ms gives "2 min".
std::string Duration(uint64_t ms) {
  const uint64_t s = ms / 1000;
  if (s < 60) return Format("%d s", static_cast<int>(s));
  return Format("%d min", static_cast<int>(s / 60));
}

std::string Doing(ENodeChannel kind, int node) {
  return Format(kind == ENodeChannel::Spy ? "sysop watching node %d" : "sysop chat with node %d",
                node);
}

std::shared_ptr<TChannel> FindChannel(int id) {
  TGuard hold(gChannelsLock);
  auto it = gChannels.find(id);
  return it == gChannels.end() ? nullptr : it->second;
}

}  // namespace

// Clears what an earlier session left and returns the same tap object every time, so the pointer
// stays valid across sessions. Channels are emptied by DetachNodeTap, not here.
TTermTap* AttachNodeTap(int slot) {
  TNode* n = NodeOf(slot);
  if (!n) return nullptr;
  std::lock_guard<std::mutex> hold(n->Lock);
  n->Live = true;
  n->Screen.clear();
  n->Rows = 24;
  n->Cols = 80;
  n->Keys.clear();
  n->Messages.clear();
  n->ToCaller.clear();
  n->ChatId = 0;
  n->ChatRunning = false;
  n->Attention = false;
  if (!n->Tap) n->Tap.reset(new TNodeTapImpl(*n));
  return n->Tap.get();
}

void DetachNodeTap(int slot) {
  TNode* n = NodeOf(slot);
  if (!n) return;
  std::lock_guard<std::mutex> hold(n->Lock);
  n->Live = false;
  // Marking channels Ended and notifying lets a sysop waiting in ReadNodeChannel return at once
  // with Ended.
  for (const std::shared_ptr<TChannel>& c : n->Channels) c->Ended = true;
  n->Channels.clear();
  n->Spies = 0;
  n->ChatId = 0;
  n->ChatRunning = false;
  n->Keys.clear();
  n->Messages.clear();
  n->ToCaller.clear();
  n->Screen.clear();
  n->Changed.notify_all();
}

bool NodeNeedsAttention(int slot) {
  const TNode* n = NodeOf(slot);
  return n && n->Attention.load(std::memory_order_acquire);
}

// Keys are always taken. Messages stay queued when takeMessages is false, for a caller that cannot
// show them now.
TNodeWork TakeNodeWork(int slot, bool takeMessages) {
  TNodeWork work;
  TNode* n = NodeOf(slot);
  if (!n) return work;
  std::lock_guard<std::mutex> hold(n->Lock);
  n->Attention = false;
  work.Keys.swap(n->Keys);
  if (takeMessages) {
    work.Messages.assign(n->Messages.begin(), n->Messages.end());
    n->Messages.clear();
  }
  work.ChatWanted = n->ChatId != 0 && !n->ChatRunning;
  return work;
}

std::string NodeScreen(int slot) {
  TNode* n = NodeOf(slot);
  if (!n) return std::string();
  std::lock_guard<std::mutex> hold(n->Lock);
  return KeptScreen(*n);
}

int BeginCallerChat(int slot) {
  TNode* n = NodeOf(slot);
  if (!n) return 0;
  std::lock_guard<std::mutex> hold(n->Lock);
  if (n->ChatId == 0) return 0;
  n->ChatRunning = true;
  return n->ChatId;
}

// The sysop's lines are handed over even when the chat is no longer this one. A false return tells
// the caller's chat screen to end.
bool ExchangeChatLines(int slot, int chat, const std::vector<std::string>& said,
                       std::vector<std::string>* heard) {
  TNode* n = NodeOf(slot);
  if (!n) return false;
  std::lock_guard<std::mutex> hold(n->Lock);
  n->Attention = false;
  heard->assign(n->ToCaller.begin(), n->ToCaller.end());
  n->ToCaller.clear();
  if (n->ChatId != chat) return false;
  for (const std::shared_ptr<TChannel>& c : n->Channels) {
    if (c->Id != chat) continue;
    for (const std::string& line : said) {
      // The sysop's console reads lines: a full buffer drops the oldest.
      if (c->Data.size() + line.size() + 1 > kChatLinesKept * (kChatLineLength + 1))
        c->Data.erase(0, c->Data.find('\n') + 1);
      c->Data += line.substr(0, kChatLineLength) + "\n";
    }
  }
  if (!said.empty()) n->Changed.notify_all();
  return true;
}

void EndCallerChat(int slot, int chat) {
  TNode* n = NodeOf(slot);
  if (!n) return;
  std::lock_guard<std::mutex> hold(n->Lock);
  if (n->ChatId != chat) return;
  // The caller left the chat (hung up, or was kicked): the sysop's side ends.
  for (const std::shared_ptr<TChannel>& c : n->Channels)
    if (c->Id == chat) c->Ended = true;
  n->ChatRunning = false;
  n->ChatId = 0;
  n->Changed.notify_all();
}

// A node takes only one chat at a time but any number of spies. Opening a chat sets Attention and
// wakes the session so that TakeNodeWork reports ChatWanted. A spy gets the current picture to
// start from.
TResult OpenNodeChannel(ENodeChannel kind, int node, TNodeOpened* opened) {
  const int slot = node - 1;
  TNode* n = NodeOf(slot);
  auto channel = std::make_shared<TChannel>();
  channel->Kind = kind;
  channel->Slot = slot;
  channel->Opened = plat::TickCount64();
  {
    TGuard holdAll(gChannelsLock);
    // The node is checked under the global lock so that the new id and the node's list are
    // registered together.
    if (!n) return TResult::Fail(EFailure::kNotFound, Format("no caller on node %d", node));
    std::lock_guard<std::mutex> hold(n->Lock);
    if (!n->Live) return TResult::Fail(EFailure::kNotFound, Format("no caller on node %d", node));
    if (kind == ENodeChannel::Chat && n->ChatId != 0)
      return TResult::Fail(EFailure::kBusy, Format("node %d is in a chat already", node));
    channel->Id = ++gLastId;
    gChannels[channel->Id] = channel;
    n->Channels.push_back(channel);
    opened->Id = channel->Id;
    opened->Rows = n->Rows;
    opened->Cols = n->Cols;
    if (kind == ENodeChannel::Spy) {
      opened->Screen = KeptScreen(*n);
      ++n->Spies;
    } else {
      n->ChatId = channel->Id;
      n->ToCaller.clear();
      n->Attention = true;
    }
  }
  Log(Doing(kind, node));
  if (kind == ENodeChannel::Chat) WakeSession(slot);
  return TResult::Ok();
}

// False only for an id that is not open. Otherwise it waits up to waitMs for data, a resync or the
// end. Dropped is reported once and then reset.
bool ReadNodeChannel(int id, int waitMs, TNodeRead* got) {
  *got = TNodeRead();
  std::shared_ptr<TChannel> c = FindChannel(id);
  if (!c) return false;
  TNode& n = gNodes[c->Slot];
  std::unique_lock<std::mutex> hold(n.Lock);
  auto ready = [&] { return !c->Data.empty() || c->Resync || c->Ended; };
  if (waitMs > 0 && !ready()) n.Changed.wait_for(hold, std::chrono::milliseconds(waitMs), ready);
  got->Rows = n.Rows;
  got->Cols = n.Cols;
  got->Ended = c->Ended;
  got->Dropped = c->Dropped;
  if (c->Resync && !c->Ended) {
    got->Resync = true;
    got->Data = KeptScreen(n);
    c->Data.clear();
  } else {
    got->Data.swap(c->Data);
  }
  c->Resync = false;
  c->Dropped = 0;
  return true;
}

// Spy keys beyond kSysopKeyBytes are refused whole, not cut. Chat lines are cut to
// kChatLineLength, and the oldest is dropped past kChatLinesKept.
TResult SendNodeChannel(int id, const std::string& data) {
  std::shared_ptr<TChannel> c = FindChannel(id);
  if (!c) return TResult::Fail(EFailure::kNotFound, "that channel is not open");
  TNode& n = gNodes[c->Slot];
  {
    std::lock_guard<std::mutex> hold(n.Lock);
    if (c->Ended) return TResult::Fail(EFailure::kNotFound, "the caller has left");
    if (c->Kind == ENodeChannel::Spy) {
      if (n.Keys.size() + data.size() > kSysopKeyBytes)
        return TResult::Fail(EFailure::kBusy, "the caller's session is not taking keys now");
      n.Keys += data;
    } else {
      if (n.ToCaller.size() >= kChatLinesKept) n.ToCaller.pop_front();
      n.ToCaller.push_back(data.substr(0, kChatLineLength));
    }
    n.Attention = true;
  }
  WakeSession(c->Slot);
  return TResult::Ok();
}

// The channel leaves the global map first, so later reads and sends fail with not-open, even while
// the node's lock is still awaited.
void CloseNodeChannel(int id) {
  std::shared_ptr<TChannel> c;
  {
    TGuard hold(gChannelsLock);
    auto it = gChannels.find(id);
    if (it == gChannels.end()) return;
    c = it->second;
    gChannels.erase(it);
  }
  TNode& n = gNodes[c->Slot];
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(n.Lock);
    auto& list = n.Channels;
    auto at = std::find(list.begin(), list.end(), c);
    if (at != list.end()) {
      list.erase(at);
      if (c->Kind == ENodeChannel::Spy) --n.Spies;
    }
    // The session is woken only when this was the node's current chat, so that its chat screen
    // notices ChatId has changed.
    if (c->Kind == ENodeChannel::Chat && n.ChatId == id) {
      n.ChatId = 0;
      n.Attention = true;  // the caller's chat screen ends
      wake = true;
    }
    c->Ended = true;
  }
  Log(Doing(c->Kind, c->Slot + 1) + " ended after " +
      Duration(plat::TickCount64() - c->Opened));
  if (wake) WakeSession(c->Slot);
}

bool SendNodeMessage(int node, const std::string& text) {
  TNode* n = NodeOf(node - 1);
  if (!n) return false;
  {
    std::lock_guard<std::mutex> hold(n->Lock);
    if (!n->Live) return false;
    // Keeps at most kNodeMessagesKept messages, with the oldest dropped first.
    if (n->Messages.size() >= kNodeMessagesKept) n->Messages.pop_front();
    n->Messages.push_back(text);
    n->Attention = true;
  }
  WakeSession(node - 1);
  return true;
}

// Returns the number of nodes reached. Live is checked under the lock first, and SendNodeMessage
// checks it again, so a node that detaches in between is not counted.
int SendMessageToAll(const std::string& text) {
  int reached = 0;
  for (int slot = 0; slot < kTappedSlots; ++slot) {
    bool live;
    {
      std::lock_guard<std::mutex> hold(gNodes[slot].Lock);
      live = gNodes[slot].Live;
    }
    if (live && SendNodeMessage(slot + 1, text)) ++reached;
  }
  return reached;
}
