#pragma once

// Moved to the core layer, where the activity log uses it too; kept until every caller
// includes core/FutureResult.h.
#include "core/FutureResult.h"
