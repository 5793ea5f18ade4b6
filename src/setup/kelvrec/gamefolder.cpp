/*
 * Out-of-line members, so the unique_ptr<TRecFile> members see TRecFile's full type.
 */
#include "setup/kelvrec/gamefolder.h"

#include "setup/kelvrec/recfile.h"

TGameFolder::TGameFolder() = default;
TGameFolder::TGameFolder(const std::string& folder) : dir(folder) {}
TGameFolder::~TGameFolder() = default;
