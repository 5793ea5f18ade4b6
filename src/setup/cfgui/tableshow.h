// Pieces the table editors share (the prompt under a list is the node
// list's too): saving a table with the line that says where it went, and
// returning to the built-in table by deleting its override file.
#pragma once
#include <functional>
#include <string>

#include "setup/kelvrec/gamefolder.h"

// "  Choice: ", one key, echoed with a line end. The key as ReadKey gives it.
std::string ReadChoice();
// Whether the key leaves a list: Q, Escape or Enter.
bool IsLeaveKey(const std::string& key);

// Runs `save` (which writes the table file `fileName`), then shows
// "  Saved <path>" and pauses. A file error is shown instead and the result
// is false, so the caller keeps the edits it has not managed to write.
bool SaveTableShown(TGameFolder& game, const std::string& fileName,
                    const std::function<void()>& save);

// Asks `question`; on yes deletes the table file (a missing file is fine) and
// returns true. A file that stays (in use) is reported before returning.
bool RestoreTableAsked(TGameFolder& game, const std::string& fileName, const std::string& question);
