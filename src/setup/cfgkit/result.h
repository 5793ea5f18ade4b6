// The set-up program's name for the shared failure report (common/result.h).
#pragma once
#include <string>
#include <utility>

#include "common/result.h"

using TCfgError = EFailure;

struct [[nodiscard]] TCfgResult : TResult {
  TCfgResult() = default;
  TCfgResult(TResult r) : TResult(std::move(r)) {}  // NOLINT: implicit on purpose
  static TCfgResult Ok() { return TCfgResult(); }
  static TCfgResult Fail(TCfgError code, std::string message) {
    return TResult::Fail(code, std::move(message));
  }
  // Written as TResult::Sentence (kept here while cfgfiles.cpp defines it).
  std::string Sentence() const;
};
