// The sysop at a caller's side. Each connection slot has a node tap: a copy
// of what its session sends (for a sysop who watches), the keys a sysop
// types to it, the one-line messages sent to it and the state of a chat.
// The state is kept here, keyed by slot index, apart from the slot table;
// one lock per node guards it, and nothing here holds a node's lock while
// it takes another lock.
//
// A sysop reaches a node through a channel: a spy (the caller's output as it
// goes out, and keys typed to the caller) or a chat (the caller's chat lines
// in, the sysop's lines out). Node numbers in this interface are connection
// numbers as the console shows them (slot index + 1).
//
// The caller is never held up by a watcher: what a spy has not read yet
// waits in a bounded buffer, and what does not fit is dropped and counted;
// the next read then hands over the caller's screen as the server last drew
// it instead, so the watcher's picture comes right again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "server/srvnet/termtap.h"

// --- the session's side ------------------------------------------------------

// At a session's start: the slot's tap, emptied of anything an earlier
// session left. Null when the slot is beyond what taps are kept for.
TTermTap* AttachNodeTap(int slot);
// At a session's end: every channel to the node ends ("the caller left").
void DetachNodeTap(int slot);

// One atomic read: the sysop has typed keys, sent a message or asked for a
// chat since the session last looked.
bool NodeNeedsAttention(int slot);

struct TNodeWork {
  std::string Keys;                   // typed by a sysop, for the caller's input
  std::vector<std::string> Messages;  // one-line messages, oldest first
  bool ChatWanted = false;            // a sysop waits for a chat
};
// Takes what the sysop left for the session. Messages stay queued when
// `takeMessages` is false (a game that shows them only when it is left).
TNodeWork TakeNodeWork(int slot, bool takeMessages);

// The caller's screen as far as the server knows it: what was sent since the
// last clear-screen, at most kNodeScreenBytes (the newest part).
std::string NodeScreen(int slot);
constexpr size_t kNodeScreenBytes = 16 * 1024;

// The caller's side of a chat: Begin answers the chat's id (0 when none is
// asked for any more); Exchange hands the caller's finished lines to the
// sysop and takes the sysop's lines, and is false once the sysop has ended
// the chat; End marks the caller's side over.
int BeginCallerChat(int slot);
bool ExchangeChatLines(int slot, int chat, const std::vector<std::string>& said,
                       std::vector<std::string>* heard);
void EndCallerChat(int slot, int chat);

// --- the sysop's side ---------------------------------------------------------

enum class ENodeChannel { Spy, Chat };

struct TNodeOpened {
  int Id = 0;
  int Rows = 24, Cols = 80;  // the caller's window
  std::string Screen;        // spy: the caller's screen so far (NodeScreen)
};
// Opens a channel to a node. Fails with kNotFound when the node has no
// caller, kBusy when a chat is already under way there; the operator is
// shown the failure's Sentence().
TResult OpenNodeChannel(ENodeChannel kind, int node, TNodeOpened* opened);

struct TNodeRead {
  std::string Data;      // spy: output bytes; chat: the caller's lines, each ended by LF
  uint64_t Dropped = 0;  // bytes dropped since the last read (spy)
  bool Resync = false;   // Data is the whole screen again: start the picture anew
  bool Ended = false;    // the caller has left, or the caller ended the chat
  int Rows = 24, Cols = 80;
};
// Waits up to waitMs for something to read. False when the channel is not
// open (never was, or closed).
bool ReadNodeChannel(int id, int waitMs, TNodeRead* got);
// Spy: keys for the caller's input. Chat: one line for the caller. Fails
// with kNotFound when the channel is not open or the caller has left, kBusy
// when the caller's session is not taking keys now.
TResult SendNodeChannel(int id, const std::string& data);
// Ends the channel; a chat's caller goes back to what they were doing.
void CloseNodeChannel(int id);

// A one-line message for the caller on `node`; false when no one is there.
bool SendNodeMessage(int node, const std::string& text);
// The same message to every caller; answers how many.
int SendMessageToAll(const std::string& text);

// Bounds, with their reasons.
// A spy's unread output: a screenful many times over, so a console that
// looks 20 times a second never loses any, and a stalled one costs little.
constexpr size_t kSpyBufferBytes = 64 * 1024;
// Keys a sysop has typed that the session has not taken: typing, not files.
constexpr size_t kSysopKeyBytes = 4 * 1024;
// Messages waiting for a caller in a game: the newest few matter.
constexpr size_t kNodeMessagesKept = 8;
// Chat lines waiting on either side, and the length of one line.
constexpr size_t kChatLinesKept = 64;
constexpr size_t kChatLineLength = 200;
// Nodes that have a tap: the settings allow at most 1000 connections.
constexpr int kTappedSlots = 1024;
