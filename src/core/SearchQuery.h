#pragma once

#include "core/SearchEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Velto's own query language for file search (kMDItem… attributes, $time… dates).
// A query is data: it is parsed into predicates over one entry's name, type, size, dates,
// tags and (for text files under 1 MB) contents, and nothing in it can reach a shell, a
// path or an option.

// One accepted form, for the people and the assistant who write queries.
struct SearchForm
{
    const char *example;
    const char *meaning;
};

// Every form the search understands, in one place; anything else is searched as plain words.
const std::vector<SearchForm> &acceptedSearchForms();
// The same as lines of text: "example: meaning".
QString acceptedSearchFormsText();

class SearchQuery
{
public:
    // How deep "(" and "!" may nest; a deeper query is read as plain words.
    static constexpr int maxDepth = 64;

    // Parses `query`: the attribute forms of acceptedSearchForms() when the whole text is
    // one of them; "-" followed by text (and no "kMD") for the name-or-contents match of the
    // whole text; plain words otherwise. `now` fixes the clock for the $time forms.
    static SearchQuery parse(const QString &query, const QDateTime &now = QDateTime::currentDateTime());

    SearchQuery(SearchQuery &&) noexcept;
    SearchQuery &operator=(SearchQuery &&) noexcept;
    ~SearchQuery();

    // Whether the query was understood as an attribute expression (else plain words).
    bool isExpression() const;
    // False for a query that can match nothing (empty text).
    bool isEmpty() const;
    // Any thread; the query itself is read-only.
    bool matches(SearchEntry &entry) const;

    struct Node;

private:
    SearchQuery();
    std::unique_ptr<Node> m_root;
    bool m_expression = false;
};
