/*
 * Splits Return in the search field into a decision and its execution: routeSearch() only
 * classifies the text, and submitSearch() carries the result out on the pane. The first matching
 * rule wins, so explicit prefixes beat the guess whether a text is a question.
 */
#include "window/SearchSubmission.h"

#include "browser/BrowserState.h"
#include "browser/Insights.h"
#include "browser/ListingArranger.h"

namespace {

// The prefixes that make Return a search: "search:", which people are shown, and its alias.
const QLatin1String searchPrefixes[] = {Insights::searchPrefix, Insights::searchPrefixAlias};

} // namespace

SearchSubmission routeSearch(const QString &typed, const std::function<bool(const QString &)> &hasSpaceAnswer)
{
    const QString q = ListingArranger::trimmedFilter(typed);
    if (q.isEmpty())
        return {};
    for (const QLatin1String prefix : searchPrefixes) {
        // The rest is trimmed again because the space after the prefix is now at its start:
        // "Search: tax" gives "tax". A prefix with nothing after it still routes to search, with
        // an empty text.
        if (q.startsWith(prefix, Qt::CaseInsensitive))
            return {SearchSubmission::Action::search, ListingArranger::trimmedFilter(q.mid(prefix.size())), true};
    }
    if (q.startsWith(QLatin1Char('?')))
        return {SearchSubmission::Action::ask, q.mid(1), false};
    if (q.startsWith(QLatin1String("ai:"), Qt::CaseInsensitive))
        return {SearchSubmission::Action::ask, q.mid(3), false};
    // An empty callback counts as no answer, and it is called only when isQuestion says no.
    if (Insights::isQuestion(q) || (hasSpaceAnswer && hasSpaceAnswer(q)))
        return {SearchSubmission::Action::ask, q, false};
    return {SearchSubmission::Action::search, q, false};
}

void submitSearch(BrowserState &state, const QString &typed)
{
    const PaneHandOffs &offs = state.handOffs();
    // Capturing by reference is enough, as routeSearch() calls this before it returns and does not
    // keep it.
    const auto hasSpaceAnswer = [&offs](const QString &text) { return offs.spaceAnswer && offs.spaceAnswer(text); };
    const SearchSubmission route = routeSearch(typed, hasSpaceAnswer);
    switch (route.action) {
    case SearchSubmission::Action::nothing:
        return;
    case SearchSubmission::Action::ask:
        state.ask(route.text);
        return;
    case SearchSubmission::Action::search:
        if (route.searchPrefix) {
            state.setFilter(QString());
            if (offs.rememberRecentQuery)
                offs.rememberRecentQuery(route.text);
        }
        state.search(route.text);
        return;
    }
}
