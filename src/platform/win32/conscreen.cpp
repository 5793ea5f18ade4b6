// The full-screen console on Windows (console API) is not in this build yet:
// without it the server runs headless in its console window, with the log
// echoed there, as when its output is redirected.
#include "platform/conscreen.h"

namespace plat {

std::unique_ptr<TConScreen> OpenConScreen() { return nullptr; }

}  // namespace plat
