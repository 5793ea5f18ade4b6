// Reading LADY scripts (.LDY): quests, an event package's @#INSTALL quest,
// and the paths a script may name.
//
// A quest is a header line "@#NAME" and the lines up to the next header:
//
//   @#INSTALL
//   @eventname Fountain
//   @author J. Smith
//   @authid SMITH-FOUNTAIN
//   @target FOREST
//   @codebegin
//   @runsub FOUNTAIN &filename
//   @codeend
#pragma once
#include <string>
#include <vector>

#include "setup/cfgev/ladyev.h"

// The lines of quest `name` (any case) without its header; false when the
// script has no such quest.
bool FindQuest(const std::vector<std::string>& lines, const std::string& name,
               std::vector<std::string>* block);

// The first word (up to the first blank) and the rest, trimmed.
void SplitWord(const std::string& line, std::string* word, std::string* rest);

// Every "&filename" (any case) replaced by `file`.
std::string ReplaceFileName(const std::string& text, const std::string& file);

// What an install script asks for.
struct TInstallScript {
  TLadyEv ev;
  std::string replaceId;  // @replace: an installed event this one takes the place of
  std::string makeDir;    // @makedir: a folder to create in the game folder
  std::string error;      // empty when the script can be installed
};

// Longest code an install script brings; later lines are dropped.
constexpr size_t kMaxInstallCode = 10;

// Parses the @#INSTALL quest of the script's lines; `fileName` is the
// script's name (without folder).
TInstallScript ParseInstallLines(const std::vector<std::string>& lines, const std::string& fileName);
// The same for a file.
TInstallScript ParseInstallScript(const std::string& path);

// The removals and @makedir do not join paths: they take a script's path
// apart with ParseScriptPath (gamepath.h) and walk it from the game folder
// without following links. The two below give the joined form of the same
// rule (what a path would be as one string), for checks of a path's words.
//
// A path a script names, made safe: trimmed, "/" read as "\", refused
// (false) when empty, holding ".." or ":", or beginning with a separator.
// `relative` gets it with the platform's separators.
bool SafeRelativePath(const std::string& path, std::string* relative);
// SafeRelativePath joined to `gameFolder` (ending in a separator), and also
// refused when the result, once symbolic links and junctions are followed,
// lies outside the game folder.
bool SafeGamePath(const std::string& gameFolder, const std::string& path, std::string* full);
