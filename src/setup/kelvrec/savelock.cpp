/*
 * Holds a lock on the first byte of path + ".lck" for the object's whole life; the destructor
 * unlocks it and closes the file.
 */
#include "setup/kelvrec/savelock.h"

#include "common/text.h"
#include "setup/kelvrec/fileerror.h"

TSaveLock::TSaveLock(const std::string& path) {
  const std::string lockPath = path + ".lck";
  int error = 0;
  if (!file_.Open(lockPath, &error))
    throw EFileError(Format("Unable to open %s (error %d)", lockPath.c_str(), error));
  if (!file_.LockRange(0, 1, true)) throw EFileError("Unable to lock " + lockPath);
}

TSaveLock::~TSaveLock() {
  file_.UnlockRange(0, 1);
  file_.Close();
}
