// The server's line files (users.dat, bbses.dat) as a sysop may have edited
// them: read whatever their encoding and line ends, every line numbered, and
// the lines that cannot be read kept aside so that nothing typed is lost.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

struct TDataLine {
  size_t Number = 0;  // 1 for the first line of the file
  std::string Text;
};

// Reads `path`: a UTF-8 byte order mark or UTF-16 is decoded, and CR LF, LF
// and a lone CR all end lines; blank lines are left out. A missing file with a
// whole temporary file of a save cut short is recovered (common/safefile.h):
// `lineOk` tells whether a line of such a file reads. *notes gets a text for
// the log for every recovery step. Temporary files of saves cut short beside
// an existing file are removed (only the server writes these files, and it
// reads them before it saves). Ok with *exists false and no lines when there
// is no file; a kRead failure with the system's cause when it cannot be read.
TResult ReadDataFile(const std::string& path, const std::function<bool(const std::string&)>& lineOk,
                     std::vector<TDataLine>* lines, bool* exists, std::vector<std::string>* notes);

// The numbered lines of a file's bytes, decoded and split as ReadDataFile
// does, in memory.
std::vector<TDataLine> DataLinesOf(const std::string& bytes);

// Appends the lines to path + ".rejected" (owner-only: they may hold password
// hashes), each after a comment line naming the file, the line number and
// the time. A kRead or kWrite failure with the cause when they could not be
// kept.
TResult KeepRejectedLines(const std::string& path, const std::vector<TDataLine>& lines,
                          const std::string& when);
