#include "platform/svcunit.h"

#include <cctype>
#include <sstream>

namespace plat {

std::string UnitFileName(const std::string& serviceName) {
  std::string name;
  for (char c : serviceName) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + ".service";
}

std::string QuoteUnitArg(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '\\' || c == '"')
      out += '\\';
    else if (c == '%' || c == '$')
      out += c;  // "%%" and "$$" stand for the character itself
    out += c;
  }
  return out + "\"";
}

std::string UnitFileText(const TServiceSpec& spec, const std::string& user,
                         const std::string& group) {
  std::ostringstream u;
  // Descriptions take specifiers too.
  std::string description;
  for (char c : spec.Description) {
    if (c == '%') description += '%';
    description += c;
  }
  u << "[Unit]\n"
    << "Description=" << description << "\n"
    << "Wants=network-online.target\n"
    << "After=network-online.target\n"
    // The first start and at most three restarts after failures a day.
    << "StartLimitIntervalSec=86400\n"
    << "StartLimitBurst=4\n"
    << "\n[Service]\n"
    << "Type=notify\n"
    << "NotifyAccess=main\n"
    << "ExecStart=" << QuoteUnitArg(spec.Program) << " -service -d " << QuoteUnitArg(spec.ServerDir)
    << "\n"
    << "Restart=on-failure\n"
    << "RestartSec=60\n"
    // A stop kicks every caller, games save their players, and the server
    // waits up to 20 seconds for them to close.
    << "TimeoutStartSec=60\n"
    << "TimeoutStopSec=90\n"
    // SIGTERM goes to the server alone; it ends its games itself.
    << "KillMode=mixed\n";
  if (!user.empty()) u << "User=" << user << "\n";
  if (!group.empty()) u << "Group=" << group << "\n";
  // Telnet (23) and rlogin (513) are privileged ports.
  u << "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
    << "\n[Install]\n"
    << "WantedBy=multi-user.target\n";
  return u.str();
}

TSvcState UnitStateFromShow(const std::string& showOutput) {
  std::string load, active;
  std::istringstream in(showOutput);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.rfind("LoadState=", 0) == 0) load = line.substr(10);
    if (line.rfind("ActiveState=", 0) == 0) active = line.substr(12);
  }
  if (load == "not-found") return TSvcState::NotInstalled;
  if (load != "loaded") return TSvcState::Other;
  if (active == "active" || active == "reloading") return TSvcState::Running;
  if (active == "activating") return TSvcState::Starting;
  if (active == "deactivating") return TSvcState::Stopping;
  if (active == "inactive" || active == "failed") return TSvcState::Stopped;
  return TSvcState::Other;
}

}  // namespace plat
