// The door relay: runs a game (or the set-up program) for one caller with its
// standard input and output on pipes, and moves bytes both ways until it ends,
// while watching for a hang-up, a kick and an idle caller.
//
// One wait covers the caller's socket, both pipes, the game's end and a wake
// event that a kick sets, so output reaches the caller as soon as the game
// writes it, keys reach the game as soon as it reads, and a kick or a stop
// is seen at once. The wait's only time-out is the idle deadline: a relay
// with nothing to do does not wake. Nothing blocks on a full pipe or on a
// caller who does not read: keys the game has not taken wait in a bounded
// buffer, and while it is full the caller's socket is not read (TCP holds
// the rest back); output is read from the game only when the last chunk has
// gone to the caller.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/wakeevent.h"
#include "server/srvnet/terminal.h"

class TConnThread;

// How long a game may take to end after its input was closed: 30 seconds, or
// the positive number of milliseconds in KELVSRV_DOOR_QUIT_MS (read once; a
// test hook, like KELVSRV_MINUTE_MS).
int DoorQuitMs();
int DoorQuitMsFromText(const char* text);

class TDoorRelay {
 public:
  // `slot` is the session's slot index (for the kick flag and log lines),
  // `userName` the account name for the log lines, `idleMs` the idle limit
  // (IdleTimeoutMs of the session's settings).
  TDoorRelay(TTerm& term, int slot, const std::string& userName, int idleMs);

  // Starts the program and relays until it ends (once per relay). Answers its exit code, or -1
  // when it could not be started (then StartError() tells why; the caller is
  // told nothing here).
  int Run(const std::string& program, const std::vector<std::string>& args,
          const std::string& workDir);
  const std::string& StartError() const { return startError_; }
  // Why the relay stopped the game: "hung up", "kicked", "idle", or empty.
  const std::string& StopReason() const { return reason_; }

  // The protocol's waits, in milliseconds; tests shorten them.
  int QuitMs = DoorQuitMs();  // for the game to end after its input closed
  int IdleMs;                 // no key for this long stops the game; -1: never
  // While the game is being stopped, or has ended, a caller whose socket
  // takes none of the output held for it for this long counts as gone.
  int StallMs = 10000;
  // What a sysop's chat sends the game when it ends, so the game draws its
  // screen again (the game's RedrawKey); empty: the caller is asked to press
  // a key instead.
  std::string RedrawKey;
  // A sysop's message shows at once, on the bottom row (NodeMessagesInGames);
  // otherwise it waits for the menu.
  bool MessagesAtOnce = false;

  // Keys the game has not read yet, at most.
  static constexpr size_t kMaxKeys = 64 * 1024;
  // Output is moved in reads of at most this many bytes: a pipe's worth, so
  // a game that writes fast costs a few system calls per 64 KiB.
  static constexpr size_t kOutChunk = 64 * 1024;
  // What is still moved after the game ended: whatever a left-behind child
  // keeps writing must not hold the session.
  static constexpr size_t kMaxFinalOutput = 64 * 1024;

 private:
  std::string Relay();
  std::string Over();  // why the relay must stop now, or empty
  void StopGame();
  void AttendToSysop();  // keys, messages and a chat from a sysop (nodetap.h)
  void TakeKeys();
  void GiveKeys();
  int ReadChunk();  // bytes read (kept or dropped), 0 at the end, -1 none waiting
  bool Deliver(bool socketWritable);  // true when bytes went out
  bool DeliverWithin(int ms);
  bool NoteExit(int ready);  // true once the game has ended (reaped)
  void MoveFinalOutput();
  std::string Colour(const char* code) const;

  TTerm& term_;
  int slot_;
  std::string user_;
  plat::TChildProcess child_;
  std::string startError_;
  std::string reason_;
  std::string keys_;  // the caller's keys the game has not taken yet
  std::string out_;   // the game's output not yet sent to the caller
  bool outEnded_ = false;
  bool inOpen_ = true;
  bool exited_ = false;     // the game itself has ended
  bool lastReadFull_ = false;  // the last read filled a chunk: more is likely waiting
  plat::TWakeEvent wake_;   // set by a kick of this slot
};

// Runs a door for a session: the relay above, and when the program cannot
// be started, the caller is told so and the session waits for a key.
int RunDoor(TConnThread& s, const std::string& program, const std::vector<std::string>& args,
            const std::string& workDir);
