#include "server/srvcore/bancommand.h"

#include "common/text.h"
#include "server/srvconn/addrguard.h"
#include "server/srvutil/log.h"

namespace {

// A week: longer than any sensible automatic ban, short enough that the
// tick arithmetic never overflows.
constexpr int kLongestBanMinutes = 7 * 24 * 60;

void Ban(const std::string& args, std::vector<std::string>& out) {
  size_t sp = args.find(' ');
  const std::string typed = args.substr(0, sp);
  std::string minutesText = sp == std::string::npos ? std::string() : Trim(args.substr(sp + 1));
  int64_t minutes = 0;
  // Kept and shown in its one canonical form, so that what is listed is
  // what is refused and what unban takes.
  const std::string address = CanonicalBanTarget(typed);
  if (address.empty() ||
      (!minutesText.empty() &&
       (!TryParseInt64(minutesText, &minutes) || minutes < 1 || minutes > kLongestBanMinutes))) {
    out.push_back(Format("ban <address> [minutes 1..%d]", kLongestBanMinutes));
    return;
  }
  BanAddress(address, static_cast<int>(minutes), "console");
  for (const TBanInfo& b : BanList()) {
    if (b.address != address) continue;
    Logf("console: ban %s for %d minutes", address.c_str(), b.minutesLeft);
    out.push_back(Format("%s is banned for %d minutes.", address.c_str(), b.minutesLeft));
  }
}

void Unban(const std::string& args, std::vector<std::string>& out) {
  const bool all = SameText(args, "all");
  const std::string address = all ? args : CanonicalBanTarget(args);
  if (args.empty() || (!all && address.empty())) {
    out.push_back("unban <address|all>");
    return;
  }
  // An address inside a banned network lifts that network's ban.
  if (!UnbanAddress(address) && (all || !UnbanAddress(args))) {
    out.push_back(all ? "No address is banned." : address + " is not banned.");
    return;
  }
  Logf("console: unban %s", address.c_str());
  out.push_back(all ? "Every ban is lifted." : address + " may connect again.");
}

void ListBans(std::vector<std::string>& out) {
  std::vector<TBanInfo> bans = BanList();
  if (bans.empty()) {
    out.push_back("No address is banned.");
    return;
  }
  out.push_back("  Address          Minutes left  Why");
  for (const TBanInfo& b : bans)
    out.push_back(Format("  %-16s %12d  %s", b.address.c_str(), b.minutesLeft, b.why.c_str()));
}

}  // namespace

void BanCommand(const std::string& word, const std::string& args, std::vector<std::string>& out) {
  if (word == "ban")
    Ban(args, out);
  else if (word == "unban")
    Unban(args, out);
  else
    ListBans(out);
}
