#include "setup/oldtools/oldscreens.h"
void OldToolsScreen() {}
