#pragma once

#include <QString>

#include <functional>

class BrowserState;

// What Return in the window's search field ("Filter, search or ask anything") does with the
// text, read in this order (spaces and tabs around the text do not count):
//   - nothing at all for an empty text;
//   - "search:" or its alias (Insights::searchPrefixAlias), any letter case, searches the
//     rest, with the field emptied and the rest remembered first among the recent queries;
//   - "?" or "ai:" (any letter case) asks the rest as a question, whatever it is;
//   - a text that reads as a question (Insights::isQuestion) or has a local answer about
//     free space is asked;
//   - anything else is searched for, and the field keeps the text.
// Asking records the question and empties the field itself (BrowserState::ask).
struct SearchSubmission
{
    enum class Action { nothing, search, ask };

    Action action = Action::nothing;
    QString text;                 // what is searched for or asked
    bool searchPrefix = false;    // "search:" or its alias: empty the field and remember

    friend bool operator==(const SearchSubmission &, const SearchSubmission &) = default;
};

// The route for the typed text; `hasSpaceAnswer` tells whether a text has a local free-space
// answer (none: never). Pure.
SearchSubmission routeSearch(const QString &typed, const std::function<bool(const QString &)> &hasSpaceAnswer);

// Runs the route on the pane: its search, its question or nothing. Main thread.
void submitSearch(BrowserState &state, const QString &typed);
