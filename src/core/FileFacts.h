#pragma once

#include "core/FileItem.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// Builds FileItems from what Linux knows about a file: one statx (links never followed),
// the "user.xdg.tags" attribute, the MIME type guessed from the name (never from the
// contents), hidden by a leading dot or the folder's ".hidden" list. Linux keeps no date
// added and has no cloud items, so `added` is always absent and both cloud flags false.
// Nothing here fails: facts that cannot be read are left out, as FileItem describes.

// One item for one path (absolute, as given; kept unchanged as the item's identity).
// Any thread. Reads the parent folder's ".hidden" for this one item; for many entries of
// one folder use FolderFacts.
FileItem makeFileItem(const QString &path);

// Where the item was downloaded from: the address browsers and download tools keep in its
// "user.xdg.origin.url" attribute. Nothing when it has none (or an empty one). The item
// itself is read, not a link's target. Blocking; any thread.
std::optional<QString> downloadSource(const QString &path);

// Whether a directory of this name is a package (a bundle shown and handled as one file):
// its extension is one of app, bundle, framework, plugin, kext, rtfd, pkg, photoslibrary,
// xcodeproj, xcworkspace (case-insensitive).
bool isPackageName(const QString &name);

// The MIME type's name guessed from a file name alone ("application/octet-stream" when
// nothing matches), from the same per-thread cache that FolderFacts uses. Any thread.
QString mimeTypeNameForFileName(const QString &name);

// The facts of many entries of one folder: the folder is opened once and every entry is
// read relative to its descriptor, ".hidden" is read once, and MIME types are looked up
// once per extension (cached per thread). `item` may be called from several threads at
// once; the object itself is never changed after construction.
class FolderFacts
{
public:
    // `folderPath` is used as given to form the items' paths (folder + "/" + name).
    explicit FolderFacts(const QString &folderPath);
    ~FolderFacts();
    FolderFacts(const FolderFacts &) = delete;
    FolderFacts &operator=(const FolderFacts &) = delete;

    // The folder's descriptor (O_RDONLY | O_DIRECTORY), or -1 when it could not be opened;
    // then `openError` holds errno. Owned by this object.
    int descriptor() const { return m_fd; }
    int openError() const { return m_error; }
    const QString &folderPath() const { return m_folder; }

    // The entry `name` of this folder. With the folder unopened, the statx falls back to
    // the full path. O(1) apart from the statx and the tag attribute read.
    FileItem item(const QString &name) const;
    // The same for a name as the directory read returned it (file-system bytes).
    FileItem item(const QByteArray &encodedName) const;

private:
    FileItem build(const QByteArray &encodedName, const QString &name) const;

    QString m_folder;     // as given, without a trailing slash (except "/")
    QString m_prefix;     // m_folder + "/" (just "/" for the root)
    int m_fd = -1;
    int m_error = 0;
    QSet<QString> m_hiddenNames; // from ".hidden"
};
