// The BBS sign-up screen: an rlogin caller who sent the server user name
// "register" names a BBS, picks its tag and is shown the BBS's key once.
#pragma once
#include <string>

class TConnThread;

// Runs the screen to its end; the connection is closed after it.
void ShowBBSSignup(TConnThread& s);

// The day's sign-ups, counted when a BBS is actually added, not when the
// screen is shown: callers who open the screen and leave use up nothing, so
// a few addresses cannot spend a genuine BBS's allowance. At most
// kSignupsPerAddress a day from one address and kSignupsPerDay in all; the
// count lives in memory and starts again at local midnight or a restart.
constexpr int kSignupsPerAddress = 3;
constexpr int kSignupsPerDay = 20;
// Whether `address` may still sign up a BBS on `today` (yyyy-mm-dd).
bool SignupRoomFor(const std::string& address, const std::string& today);
// Takes one of the day's sign-ups for `address`, or false when none is left.
// Taken just before the BBS is added, so two screens from one address cannot
// both slip past the count; GiveBackSignup returns it when the add fails.
bool TakeSignup(const std::string& address, const std::string& today);
void GiveBackSignup(const std::string& address, const std::string& today);
// Tests only: forgets the day's count.
void ResetSignupsForTests();
