// The installed LADY events and their list file ladyevnt.dat in the game
// folder: one section per event, "[id]" followed by key=value lines.
//
//   ; KELV FP - LADY events installed with KELVCFG (Events).  Edit them there.
//
//   [SMITH-FOUNTAIN]
//   name=Fountain
//   file=FOUNTAIN.LDY
//   author=J. Smith
//   target=FOREST
//   enabled=1
//   code=@runsub FOUNTAIN FOUNTAIN.LDY
#pragma once
#include <string>
#include <vector>

#include "setup/cfgkit/result.h"
#include "setup/kelvrec/gamefolder.h"

// Where an event runs.
extern const char* const kTargetForest;       // "FOREST"
extern const char* const kTargetLeaveInn;     // "LEAVEINN"
extern const char* const kTargetLeaveBank;    // "LEAVEBANK"
extern const char* const kTargetOtherPlaces;  // "OTHERPLACES"

struct TLadyEv {
  std::string id;      // unique, compared without regard to case
  std::string name;
  std::string file;    // the .LDY file in the game folder its code uses
  std::string author;
  std::string target = kTargetForest;  // upper case
  std::string disp;    // an OTHERPLACES event's text in the game's list
  bool enabled = true;
  std::vector<std::string> code;
};

using TLadyEvs = std::vector<TLadyEv>;

// The list as the lines of ladyevnt.dat, and back. Unknown keys and lines
// before the first section are ignored.
std::vector<std::string> LadyEventLines(const TLadyEvs& evs);
TLadyEvs ParseLadyEvents(const std::vector<std::string>& lines);
// The list written over the file's present lines: the lines before the
// first section, and the comments and unknown keys of each event's section,
// stay (the latter right after the event's "[id]"); the events' own keys are
// written anew. A section whose event is gone goes with its lines.
std::vector<std::string> MergeLadyEventLines(const std::vector<std::string>& old,
                                             const TLadyEvs& evs);

// ladyevnt.dat of the game folder (any letter case).
std::string LadyEventsPath(TGameFolder& game);
// A missing file gives an empty list.
TLadyEvs LoadLadyEvents(TGameFolder& game);
// Rewrites the file (crash-safe) with MergeLadyEventLines; fails with the
// cause when it cannot be written.
TCfgResult SaveLadyEvents(TGameFolder& game, const TLadyEvs& evs);

// The index of the event with that id (any case), or -1.
int FindLadyEvent(const TLadyEvs& evs, const std::string& id);

// The game folder's file of that name in any letter case, else the game
// folder + the name as written.
std::string EventFilePath(TGameFolder& game, const std::string& name);
