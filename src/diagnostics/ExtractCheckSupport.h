#pragma once

#include "ai/ContentExtractor.h"

#include <optional>

// The extractor's answer for `path`, read on its own pool while the self test's event loop
// runs; nothing when it took longer than two minutes.
std::optional<ContentExtractor::Result> selfTestExtract(const QString &path, int limit);
