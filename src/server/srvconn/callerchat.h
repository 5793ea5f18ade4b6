// The caller's side of what a sysop does to a node (nodetap.h): the split
// chat screen, one-line messages, and the sysop's keys. Runs on the
// session's thread, at the menu or inside a game's relay.
#pragma once
#include <string>

#include "platform/wakeevent.h"
#include "server/srvnet/terminal.h"

class TConnThread;

// Runs a chat the sysop asked for until the sysop ends it, the caller hangs
// up or is kicked. The caller's keys go to the chat only. `slotWake` is the
// event the slot has registered now; it is registered again afterwards.
void RunCallerChat(TTerm& t, int slot, plat::TWakeEvent* slotWake);

// A node message as one line at the caller's bottom row, the cursor and the
// game's screen left as they were (ANSI); a plain line otherwise.
std::string MessageAtBottom(const std::string& text, const TTerm& t);
// A node message as the menu shows it.
std::string MessageLine(const std::string& text, bool ansi);

// The menu's part: takes what the sysop left (keys into the caller's input,
// messages shown under the prompt, a chat run). True when the menu must be
// drawn again (after a chat).
bool SysopAtMenu(TConnThread& s, plat::TWakeEvent* slotWake, const std::string& prompt);

// The bytes a game's RedrawKey setting names: "^L" a control key, "Enter",
// "Esc", or one character as it stands; empty for none or what cannot be read.
std::string RedrawKeyBytes(const std::string& setting);

// What the caller sees back in a game when the game has no redraw key.
constexpr const char* kBackToGameLine = "Back to the game: press a key to redraw.";
constexpr const char* kChatRequestLine = "The sysop would like a word with you.";
