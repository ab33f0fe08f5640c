#pragma once

#include <QString>

namespace Insights {

// Whether the text reads as a question for the assistant rather than a name to filter by:
// it ends with "?" (after trimming spaces and tabs), or it has more than two words and the
// first is a question or request word ("what", "how", "find", "show", "please" …). Words are
// read in lower case without diacritics, anything but letters and digits separating them.
// Pure; any thread.
bool isQuestion(const QString &text);

} // namespace Insights
