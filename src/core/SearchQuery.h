#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The query language of Velto's own search, which stands in for a system metadata index.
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

// Case and accent folding used for plain words and the c/d flags: "Café" and "CAFE" both
// become "cafe".
QString foldForSearch(const QString &text, bool ignoreCase = true, bool ignoreAccents = true);

// What a query may ask of one entry; each fact is fetched on first use and kept. Made and
// used on one thread.
class SearchEntry
{
public:
    // `dirFd` is the open folder and `name` the entry in it; nothing follows a link.
    SearchEntry(int dirFd, std::string_view name, bool isDirectory, const QByteArray &folderPath);
    ~SearchEntry();
    SearchEntry(const SearchEntry &) = delete;
    SearchEntry &operator=(const SearchEntry &) = delete;

    std::string_view rawName() const { return m_rawName; }
    bool nameIsAscii() const { return m_nameIsAscii; }
    const QString &name();
    bool isDirectory() const { return m_isDirectory; }
    QByteArray path() const;

    struct Facts
    {
        qint64 size = 0;
        qint64 modified = 0;       // seconds since the epoch
        qint64 accessed = 0;
        std::optional<qint64> created;
        bool isRegular = false;
    };
    const std::optional<Facts> &facts();
    // The MIME type's name by the file name ("inode/directory" for folders).
    const QString &mimeName();
    bool mimeInherits(const QString &type);
    const QStringList &tags();
    // The contents of a text file under 1 MB, as bytes; nothing for anything else.
    const std::optional<QByteArray> &text();
    bool textIsAscii();

private:
    int m_dirFd;
    std::string_view m_rawName;
    bool m_isDirectory;
    bool m_nameIsAscii;
    const QByteArray &m_folderPath;
    std::optional<QString> m_name;
    std::optional<std::optional<Facts>> m_facts;
    std::optional<QString> m_mimeName;
    std::optional<QStringList> m_tags;
    std::optional<std::optional<QByteArray>> m_text;
    std::optional<bool> m_textIsAscii;
    std::optional<QString> m_foldedText;

    friend class SearchQuery;
    const QString &foldedText();
};

class SearchQuery
{
public:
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
