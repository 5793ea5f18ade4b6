// One line file of the server's stores (users.dat, bbses.dat): what every
// such file does the same way, so each store writes only its own fields.
//   Load: a folder in the file's place is refused (every save would fail);
//   the file is read as a sysop may have left it (datafile.h); an older file
//   is made readable by the server's user only (it holds secrets); the
//   lines the store cannot read are kept aside.
//   Save: the lines kept aside go to <file>.rejected first (saving without
//   them would drop lines nobody has a copy of), then the whole text goes
//   through a flushed temporary file and one atomic rename.
// Holds no lock: each store calls it under its own.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "server/srvutil/datafile.h"

class TLineFile {
 public:
  // `name` is the file's name in the server folder ("users.dat").
  explicit TLineFile(std::string name) : name_(std::move(name)) {}

  std::string Path() const;
  const std::string& Name() const { return name_; }

  // Reads the file into numbered lines and forgets lines kept aside before.
  // Ok with no lines when there is no file; a kRead failure naming the file
  // and the cause when it cannot be read. `lineOk` tells whether a line
  // reads (for the recovery of a save cut short). *notes gets what the log
  // should say.
  TResult Load(const std::function<bool(const std::string&)>& lineOk, std::vector<TDataLine>* lines,
               std::vector<std::string>* notes);
  // Keeps a line the store could not read, with a note saying why.
  void Reject(const TDataLine& line, const std::string& why, std::vector<std::string>* notes);
  // Keeps a line aside whose note the store writes itself.
  void KeepAside(const TDataLine& line) { rejected_.push_back(line); }
  bool HasRejected() const { return !rejected_.empty(); }
  // Writes the lines kept aside to <file>.rejected (once). A failure with the
  // cause when they could not be kept: the file must then not be rewritten.
  TResult KeepRejected();
  // KeepRejected, then the rewrite of the whole file with `text`.
  TResult Save(const std::string& text);
  // The rewrite alone, owner-only; for a store that orders its writes
  // itself (see users.cpp). Changes nothing in this object. A kWrite
  // failure with the system's cause.
  TResult Write(const std::string& text) const;

 private:
  std::string name_;
  std::vector<TDataLine> rejected_;
};
