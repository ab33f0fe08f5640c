#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Mounting a network share (smb, afp, nfs, ftp, WebDAV) through the desktop's file service
// (GIO and gvfs), and the local folder that shows it (gvfs-fuse). The password goes to GIO's
// mount operation when it asks for one, never into an argument list, a file or the settings.
// A second request for the password means it was refused: the mount is aborted then, not
// tried again. Questions the service asks (an unknown certificate) are answered "no".

// How a share mount ended: mounted with the local folder that shows it, failed with a
// sentence for the person, or cancelled.
struct ShareMountResult
{
    enum class Status { mounted, failed, cancelled };
    Status status = Status::failed;
    QString folder;
    QString message;
};

// What GIO reported, in a form the sentences are chosen from.
struct ShareMountFailure
{
    int code = 0;            // GIOErrorEnum value; 0 with an empty message: none
    QString message;         // GIO's own text
    bool passwordRefused = false; // the service asked again after a password was given
    bool passwordMissing = false; // it asked for a password and none was given
};

// The sentence for a failed mount of `server`; empty when the failure is a cancel that shows
// nothing. Pure.
QString shareMountSentence(const ShareMountFailure &failure, const QString &server);

// Mounts `url` (without its password) as `user` with `password` (either may be empty; an
// empty password offers an anonymous login where the share allows one). Blocking: call it on
// a worker; it runs a GLib loop of its own there. `isCancelled` is polled about every 50 ms.
ShareMountResult mountShare(const QUrl &url, const QString &password, const std::function<bool()> &isCancelled = {});

// Unmounts the share that holds `url`; an empty text when done (or nothing was mounted), else
// the sentence. Blocking: call it on a worker.
QString unmountShare(const QUrl &url);
