#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

class TransferControl;

// Unpacking the tar stream an ssh server sends, in this process (libarchive reads it, Velto
// writes it), beneath an open folder. What the server says is never trusted:
// - only regular files and folders are made, each step opened by its bare name beneath the
//   folder's descriptor with O_NOFOLLOW, files created with O_EXCL: nothing is ever written
//   through a link, whatever came earlier in the stream;
// - a symbolic link is placed only with `keepAskedLinks` and only as one of the asked names
//   itself (the person downloads that link as a link); every other link is left out, and so
//   is every FIFO, device and socket (counted in the result, nothing else said);
// - a hard link is made only to a regular file this stream placed;
// - an entry outside the asked names is skipped; one that climbs out (absolute, "..")
//   refuses the stream;
// - modes lose the set-id and sticky bits and get the umask (folders keep the owner's rwx
//   so their contents can be written); owners are never restored; file times are;
// - at most `maxBytes` bytes (when given), never more than the free space, and at most
//   2,000,000 entries, with a declared size counting at once (a sparse file of terabytes).
// Blocking: reads `inputFd` on the engine's worker thread until the archive ends, counting
// the bytes read into the control as `current`; pause holds between reads, cancel stops it.
namespace ServerUnpack {

struct Rules
{
    QSet<QByteArray> names; // the asked names, exact bytes, each one path component
    bool keepAskedLinks = false;
    std::optional<qint64> maxBytes;
    qint64 expectedBytes = 0; // caps the progress shown
    // When set, the archive starts after the line "\n" + `opening` + "\n" (the frame of
    // RemoteShell::framedScript: a server's login files may print before it); at most
    // `openingLimit` bytes are read looking for it.
    QByteArray opening;
};

inline constexpr qint64 openingLimit = 1 << 20;

struct Result
{
    std::optional<QString> error; // why the stream was refused or stopped; a sentence's end
    bool cancelled = false;
    int linksLeftOut = 0;
    int specialsLeftOut = 0; // FIFOs, devices, sockets
    bool openingMissing = false; // the frame's opening line never came: nothing was placed
};

Result unpack(int inputFd, int folderFd, const Rules &rules, TransferControl &control);

// "1 link left out", "2 links and 1 FIFO or device left out"; empty when nothing was.
QString leftOutNote(const Result &result);

} // namespace ServerUnpack
