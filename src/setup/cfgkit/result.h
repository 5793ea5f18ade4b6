// The set-up program's names for the shared failure report (common/result.h).
#pragma once
#include "common/result.h"

using TCfgError = EFailure;
using TCfgResult = TResult;
