/*
 * Holds the key prompt and the save and restore steps that the table editors call. SaveTableShown
 * and RestoreTableAsked report what happened on screen themselves. Their result tells the caller
 * whether it may leave the editor.
 */
#include "setup/cfgui/tableshow.h"

#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/tables.h"

std::string ReadChoice() {
  Say("  Choice: ", kColNormal);
  std::string key = ReadKey();
  SayLn(KeyEcho(key));
  return key;
}

bool IsLeaveKey(const std::string& key) { return key == "Q" || key == "\033" || key == "\r"; }

bool SaveTableShown(TGameFolder& game, const std::string& fileName,
                    const std::function<void()>& save) {
  std::string error;
  try {
    save();
  } catch (const EFileError& e) {
    // Ending the program here would throw the unsaved edits away unseen.
    error = e.what();
  }
  // Only EFileError is caught above; any other exception goes on to the caller without the message
  // or the pause.
  if (error.empty()) {
    SayLn("  Saved " + GameFilePath(game, fileName), kColSuccess);
  } else {
    SayLn("  " + error + " - not saved.", kColError);
  }
  Pause();
  return error.empty();
}

bool RestoreTableAsked(TGameFolder& game, const std::string& fileName,
                       const std::string& question) {
  if (!AskYesNo(question)) return false;
  if (!DeleteTableFile(game, fileName)) {
    SayLn("  Cannot delete " + GameFilePath(game, fileName) + ".", kColError);
    Pause();
  }
  // True even when the file could not be deleted, because the user answered yes. The caller then
  // leaves the editor.
  return true;
}
