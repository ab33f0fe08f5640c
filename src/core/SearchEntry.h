#pragma once

#include "core/TextFolding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Memory one search thread reuses from file to file: the contents read, the UTF-8 made of a
// UTF-16 file, and the folded contents when a file needs folding.
struct SearchBuffers
{
    std::unique_ptr<char[]> contents;
    qsizetype capacity = 0;
    QByteArray converted;
    std::string folded;
    bool noAccessTimeRefused = false; // opening with O_NOATIME met EPERM (a file not ours)
};

// What a query may ask of one entry; each fact is fetched on first use and kept. Made and
// used on one thread, with that thread's buffers; one entry reads its contents at a time.
class SearchEntry
{
public:
    // `dirFd` is the open folder and `name` the entry in it; nothing follows a link.
    SearchEntry(int dirFd, std::string_view name, bool isDirectory, const QByteArray &folderPath, SearchBuffers &buffers);
    ~SearchEntry();
    SearchEntry(const SearchEntry &) = delete;
    SearchEntry &operator=(const SearchEntry &) = delete;

    std::string_view rawName() const { return m_rawName; }
    bool nameIsAscii() const { return m_nameIsAscii; }
    const QString &name();
    // name(), folded as foldForSearch folds.
    const QString &foldedName();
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

    // The contents of a text file under 1 MB as UTF-8 (a UTF-16 file with a byte order mark
    // is converted); nothing for anything else. A file is text when its name gives a text
    // type, or says nothing ("application/octet-stream": Kconfig, ChangeLog, a script without
    // an extension) and its first block is valid UTF-8 or has a text type by its contents;
    // a NUL byte in the first block makes it binary whatever its name. Valid until the next
    // entry of this thread reads its contents.
    std::optional<QByteArrayView> text();
    // Whether the folded contents hold `word`. ASCII words are looked for in the raw bytes
    // first; the contents are folded only when that fails and they are not all ASCII.
    bool textContains(const FoldedWord &word);
    // Whether the folded contents hold `words` one after another, in this order.
    bool textContainsInOrder(std::span<const FoldedWord> words);
    // Whether the folded name holds `word`.
    bool nameContains(const FoldedWord &word);

private:
    bool readText();
    std::string_view foldedText();

    int m_dirFd;
    std::string_view m_rawName;
    bool m_isDirectory;
    bool m_nameIsAscii;
    const QByteArray &m_folderPath;
    SearchBuffers &m_buffers;
    std::optional<QString> m_name;
    std::optional<QString> m_foldedName;
    std::optional<std::optional<Facts>> m_facts;
    std::optional<QString> m_mimeName;
    std::optional<QStringList> m_tags;
    std::optional<std::optional<QByteArrayView>> m_text;
    std::optional<bool> m_textIsAscii;
    bool m_folded = false;
};
