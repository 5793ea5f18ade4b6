// The text side of the Linux service manager, kept free of system calls so
// that it is tested on every build: the systemd unit written for the
// service, and the reading of `systemctl show` into a service state.
#pragma once
#include <string>

#include "platform/service.h"

namespace plat {

// "kelvserver.service" for "KELVServer": systemd's names are lower case by
// custom.
std::string UnitFileName(const std::string& serviceName);

// The unit file for `spec`. `user` and `group` name the account the server
// runs as; empty leaves it root.
std::string UnitFileText(const TServiceSpec& spec, const std::string& user,
                         const std::string& group);

// Quotes one argument of ExecStart= so that systemd passes it unchanged:
// double quotes around it, with backslash, double quote, '%' and '$' escaped.
std::string QuoteUnitArg(const std::string& arg);

// The state from the output of `systemctl show -p LoadState,ActiveState`.
TSvcState UnitStateFromShow(const std::string& showOutput);

}  // namespace plat
