// The BBS sign-up screen: an rlogin caller who sent the server user name
// "register" names a BBS, picks its tag and is shown the BBS's key once.
#pragma once

class TConnThread;

// Runs the screen to its end; the connection is closed after it.
void ShowBBSSignup(TConnThread& s);
