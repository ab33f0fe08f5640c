/*
 * Puts lists of files on the system clipboard and reads them back, while remembering the last cut
 * inside the process as well. A write offers the same items in several formats and, for a cut,
 * adds a fresh random token that the object also keeps; comparing the two later tells whether the
 * clipboard still holds that cut. Reading takes the URIs from one list format and turns them into
 * cleaned paths, strictly in parse() and leniently in filePaths(). With no clipboard, reads come
 * back empty but the remembered cut still changes.
 */
#include "browser/FileClipboard.h"

#include "platform/FileNames.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUuid>

const QString FileClipboard::tokenMimeType = QStringLiteral("application/x-velto-cut-token");

namespace {

const QString uriListType = QStringLiteral("text/uri-list");
const QString gnomeType = QStringLiteral("x-special/gnome-copied-files");
const QString kdeCutType = QStringLiteral("application/x-kde-cutselection");

// Without a QGuiApplication there is no clipboard (command-line runs).
QClipboard *clipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

FileClipboard &FileClipboard::shared()
{
    static FileClipboard instance;
    return instance;
}

// Items travel as file URIs of their exact bytes, percent-encoded (QUrl would carry a name
// that is not UTF-8 as other bytes).
QMimeData *FileClipboard::makeMimeData(const QStringList &paths, bool cut, const QString &token)
{
    auto *data = new QMimeData;
    QByteArray uriList;
    // The first line names the operation and each URI follows its own newline, so a cut of two
    // items reads "cut", URI, URI with no newline at the end.
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    QStringList shown;
    for (const QString &path : paths) {
        const QByteArray uri = FileNames::fileUri(path);
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
        shown.append(FileNames::shown(path));
    }
    data->setData(uriListType, uriList);
    data->setText(shown.join(QLatin1Char('\n')));
    data->setData(gnomeType, gnome);
    data->setData(kdeCutType, cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    if (cut && !token.isEmpty())
        data->setData(tokenMimeType, token.toUtf8());
    // The caller owns the result until it hands it on; QClipboard::setMimeData takes ownership.
    return data;
}

void FileClipboard::write(const QStringList &paths, bool cut)
{
    QClipboard *board = clipboard();
    // Read before the fields are cleared, so a copy that replaces a cut still emits cutChanged,
    // while a copy after a copy emits nothing.
    const bool hadCut = !m_cutPaths.isEmpty();
    m_cutPaths.clear();
    m_cutToken.clear();
    if (cut) {
        m_cutPaths = paths;
        m_cutToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    if (board) {
        board->clear();
        board->setMimeData(makeMimeData(paths, cut, m_cutToken));
    }
    if (hadCut || cut)
        Q_EMIT cutChanged();
}

void FileClipboard::writeText(const QString &text)
{
    if (QClipboard *board = clipboard()) {
        board->clear();
        board->setText(text);
    }
}

void FileClipboard::clear()
{
    // Cutting an empty list leaves a token but no paths, so either one counts as a cut.
    const bool hadCut = !m_cutPaths.isEmpty() || !m_cutToken.isEmpty();
    m_cutPaths.clear();
    m_cutToken.clear();
    if (hadCut)
        Q_EMIT cutChanged();
}

bool FileClipboard::cutIsCurrent() const
{
    // With no cut remembered, an empty token on the clipboard would otherwise compare equal.
    if (m_cutToken.isEmpty())
        return false;
    QClipboard *board = clipboard();
    const QMimeData *data = board ? board->mimeData() : nullptr;
    return data && data->hasFormat(tokenMimeType) && QString::fromUtf8(data->data(tokenMimeType)) == m_cutToken;
}

namespace {

// The URIs the data carries: text/uri-list, else the lines after the first of GNOME's list.
QList<QByteArray> urisOf(const QMimeData &data)
{
    QList<QByteArray> uris;
    // When text/uri-list is present it decides alone, even if it yields nothing. Its lines end in
    // CRLF, hence the trim, and those starting with "#" are comments.
    if (data.hasFormat(uriListType)) {
        for (const QByteArray &line : data.data(uriListType).split('\n')) {
            const QByteArray uri = line.trimmed();
            if (!uri.isEmpty() && !uri.startsWith('#'))
                uris.append(uri);
        }
    } else if (data.hasFormat(gnomeType)) {
        const QList<QByteArray> lines = data.data(gnomeType).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                uris.append(lines[i].trimmed());
    }
    return uris;
}

} // namespace

FileClipboard::Contents FileClipboard::parse(const QMimeData *data)
{
    Contents contents;
    if (!data)
        return contents;
    const bool gnomeCut = data->hasFormat(gnomeType) && data->data(gnomeType).split('\n').value(0).trimmed() == "cut";
    contents.fromVelto = data->hasFormat(tokenMimeType);
    // A format that is absent gives empty data, which simply differs from "1".
    contents.markedCut = gnomeCut || data->data(kdeCutType).trimmed() == "1";
    for (const QByteArray &uri : urisOf(*data)) {
        // Anything but a local file makes the whole paste refused.
        const std::optional<QString> path = FileNames::pathOfFileUri(uri);
        // A fresh Contents also drops the cut flags set above, not just the paths collected so
        // far.
        if (!path || path->isEmpty())
            return Contents{};
        contents.paths.append(QDir::cleanPath(*path));
    }
    contents.valid = !contents.paths.isEmpty();
    return contents;
}

QStringList FileClipboard::filePaths(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QByteArray &uri : urisOf(*data)) {
        const std::optional<QString> path = FileNames::pathOfFileUri(uri);
        if (path && !path->isEmpty())
            paths.append(QDir::cleanPath(*path));
    }
    return paths;
}

FileClipboard::Contents FileClipboard::read()
{
    QClipboard *board = clipboard();
    return parse(board ? board->mimeData() : nullptr);
}
