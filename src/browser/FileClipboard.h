#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMimeData;

// The cut remembered outside the clipboard, shared by every pane. A cut writes a private
// token beside the items; a paste moves only while the clipboard still carries that token,
// so anything another program copies in the meantime turns the paste into a copy.
// Main thread only (QClipboard).
class FileClipboard : public QObject
{
    Q_OBJECT

public:
    static FileClipboard &shared();

    // The items of the last Cut, in display order; empty when there is none.
    const QStringList &cutPaths() const { return m_cutPaths; }
    // The token written with that cut; empty when there is none.
    const QString &cutToken() const { return m_cutToken; }

    // Clears the clipboard and writes the items as text/uri-list, as the plain paths, as
    // "x-special/gnome-copied-files" and "application/x-kde-cutselection", so other file
    // managers read a cut as a cut. A cut also writes a fresh private token. URIs carry
    // each name's exact bytes, percent-encoded.
    void write(const QStringList &paths, bool cut);
    // Clears the clipboard and sets the text alone.
    static void writeText(const QString &text);
    // Forgets the cut.
    void clear();
    // Whether the clipboard still carries the token of the remembered cut.
    bool cutIsCurrent() const;

    // What a paste reads from the clipboard.
    struct Contents
    {
        bool valid = false;        // only local file URLs, at least one
        QStringList paths;
        bool markedCut = false;    // written as a cut (by Velto or another file manager)
        bool fromVelto = false;    // carries a cut token of Velto's
    };
    static Contents read();
    static Contents parse(const QMimeData *data);
    // The local files among the URIs the data carries, in order; other URIs (a web address)
    // are skipped, not refused.
    static QStringList filePaths(const QMimeData *data);
    static QMimeData *makeMimeData(const QStringList &paths, bool cut, const QString &token);

    static const QString tokenMimeType;

Q_SIGNALS:
    // The remembered cut changed (a new cut or copy, a paste that used it, a clear): every
    // pane dims what is cut now, and nothing else.
    void cutChanged();

private:
    QStringList m_cutPaths;
    QString m_cutToken;
};
