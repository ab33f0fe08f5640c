#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// Case and accent folding used for plain words, the c/d flags and file contents: "Café"
// and "CAFE" both become "cafe". Any thread.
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
    // text(), folded as foldForSearch folds.
    const QString &foldedText();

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
};
