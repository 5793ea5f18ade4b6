// Node set-up: the NODE<n>.DAT files through which DOS add-on modules and the
// old DOS game learn, per node, which drop file the BBS writes and where,
// the COM port and driver, and a locked baud rate.
//
// A node file is lines of "KEYWORD value"; a ";" in front switches a keyword
// off. Only the keywords edited here are rewritten; every other line stays
// as it was.
#pragma once
#include <string>
#include <vector>

#include "setup/kelvrec/gamefolder.h"

// The drop-file types offered for BBSTYPE, as a choice field's option list.
extern const char kDropFileTypes[];

struct TNodeKey {
  std::string value;  // empty when the keyword is missing or has none
  bool active = false;
};

// The first line whose keyword (its upper-cased text up to the first blank,
// after any ";") is `keyword` (upper case), whether switched off or not.
TNodeKey GetNodeKey(const std::vector<std::string>& lines, const std::string& keyword);
// Replaces that line, or appends one: the keyword, a blank and the value
// when there is one, with ";" in front when not active.
void SetNodeKey(std::vector<std::string>& lines, const std::string& keyword,
                const std::string& value, bool active);

// The file of node n in the game folder: NODE<n>.DAT, or the existing file
// whose name differs from it only in letter case (kept under its own name).
std::string NodeFilePath(TGameFolder& game, int n);
// The lines a new node file starts from.
std::vector<std::string> NodeTemplate(int n, const std::string& bbsName);

// Edits node n (from its file, else from the template) and saves the file
// when something was changed.
void EditNode(TGameFolder& game, int n);
// The list of nodes 1..20 that have a file, and the way into EditNode.
void NodeSetup(TGameFolder& game);
