#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Every remote operation is one run of the OpenSSH client with a short POSIX shell script as
// the remote command; nothing is installed on the server. This is the one place that fixes
// how such a run is made, and the small text helpers every remote feature shares.
//
// The ssh target ("host", "user@host", or "ssh://user@host:port" when a port was given) is
// what the remote model, transfer jobs and the sidebar carry. It never reaches ssh as an
// option: a target that begins with "-" is refused, and "--" always precedes it. An
// "ssh://" target travels as "-p PORT -- user@host" (ssh's own URI reading refuses IPv6
// addresses in brackets).
namespace RemoteShell {

// The status ssh ends with when it fails itself (no connection, no login); any other comes
// from the server's side.
inline constexpr int sshFailure = 255;

// What one run left behind. `out` keeps the exact bytes (file names on the server need not
// be UTF-8); `err` is decoded with replacement.
struct Output
{
    int status = -1; // exit status; the signal's number for a child ended by one; -1: never ran
    QByteArray out;
    QString err;
    bool timedOut = false;
    // Standard output passed the run's byte limit: `out` holds its first bytes up to the
    // limit, and the child was ended.
    bool cut = false;

    // `out` decoded as UTF-8 with replacement, for texts that are no file names.
    QString outText() const { return QString::fromUtf8(out); }
};

// The options before the target of every ssh run, in this order: BatchMode=yes (never a
// password or host-key prompt: ssh fails instead), ConnectTimeout=10, ServerAliveInterval=15.
const QStringList &sshOptions();

// The ssh client: "ssh" on PATH (then /usr/local/bin, /opt/local/bin); empty when missing.
QString sshProgram();

// A text in single quotes for sh; a quote inside becomes '\''. quote("it's") is 'it'\''s'.
QString quote(const QString &text);

// "sh -c " + quote(script) + " velto", then " " + quote(argument) for each argument: the
// script reads its operands as "$1", "$2"… and never as part of its own text. Names that
// are not UTF-8 keep their bytes (FileNames' escaped form goes back to the same bytes when
// the argument list is handed to the kernel).
QString shellCommand(const QString &script, const QStringList &arguments);

// A server's login files (a .bashrc, say) may print text before the command runs, and even
// after it ends; on standard output that would read as part of a listing or a tar stream. So
// every script runs framed: it first prints "\n", a marker made for that run and "\n" on
// both streams, and ends with "\n", the marker, " ", its exit status and "\n" (on standard
// output only when closed). The reader keeps only what lies between.

// A marker for one run: "velto-" and 32 random hexadecimal digits.
QByteArray newMarker();

// `script` framed with `marker`. Without `closing` nothing follows the script's own standard
// output (for a stream another program reads, like a tar archive); standard error is closed
// either way. The marker never stands whole in
// the text of the command, so a login file that echoes the command is not taken for the frame.
// The script still runs in a subshell with "$0" "velto" and its arguments; its exit status is
// the run's.
QString framedScript(const QString &script, QByteArrayView marker, bool closing);

// What a framed script printed on standard output.
struct Frame
{
    bool opened = false;       // the opening line came
    std::optional<int> status; // the closing line's status; none when it did not come
    QByteArray out;            // the bytes between the two lines (to the end without a closing line)
};
Frame unframe(QByteArrayView output, QByteArrayView marker);

// Standard error between the frame's lines; all of it when the opening line did not come
// (ssh's own errors before the login).
QByteArray unframeErrors(QByteArrayView errors, QByteArrayView marker);

// Whether `target` may be handed to ssh: not empty, no leading "-", no control character.
bool isUsableTarget(const QString &target);

// The argument list of an ssh run after the program: the options, the sharing options (below)
// while a folder for them exists, "-p PORT" for an "ssh://" target with a port, "--", the
// destination, then `command` (left out when empty).
QStringList sshArguments(const QString &target, const QString &command);

// One connection per host while Velto runs: every run asks ssh for a shared connection
// (ControlMaster=auto, ControlPersist=60, ControlPath=FOLDER/%C), so only the first run to a host
// makes the handshake and later ones open a session on it. ssh makes the shared socket only
// after the host key was verified and the login succeeded, so a run that fails on a key not yet
// known shares nothing and its question stays as it was. A socket whose connection died is
// stale: ssh removes it and connects directly. The master ssh leaves runs in a session of its
// own with its standard streams on /dev/null, so it holds none of Velto's pipes and outlives
// the ending of the run that made it.
//
// The folder: "velto-ssh-XXXXXX" made with mkdtemp (mode 0700) in $XDG_RUNTIME_DIR when that
// is a folder owned by this user, of mode 0700 and no link, else in /tmp; none (no sharing)
// when neither can be made or its path would not fit a socket address. Made on first use;
// empty when there is none.
QString sharedConnectionFolder();
// The options that share the connection, for `folder` (empty list for an empty folder).
QStringList sharingOptions(const QString &folder);
// Asks every shared connection to end (ssh -O exit on each socket), each within a few
// seconds; the folder stays for the connections made next.
void endSharedConnections();
// Ends them and removes the folder: what Velto does when it quits (also at the process's exit
// should nobody have called it). Runs after it get no sharing.
void closeSharedConnections();

// The remote operations' time limit.
inline constexpr double defaultTimeLimit = 40.0;
// What a run reads of standard output unless told otherwise: far more than any script
// prints but a listing, whose limit is its own.
inline constexpr qint64 defaultOutputLimit = qint64(16) << 20;

// Runs `script` with `arguments` on the host and waits for its end. Blocks the calling
// thread: call it on a worker (the child dies with that thread should it end first). The
// script runs framed: `out` and `err` hold only what it printed, and `status` is the one of
// its closing line. A run whose script did not reach its end while ssh still ended well (a
// login file that exits, say) fails with status -1 and a line saying so.
// Standard input is empty; standard output and error are read while the child runs, so
// output of any size never blocks it. At `timeLimitSeconds` the child's group gets SIGTERM,
// two seconds later SIGKILL; such a run is `timedOut`, and its error ends with a line
// saying that the server did not answer in time. Standard output past `outputLimit` bytes
// is not read: the run is `cut` and its child ended the same way. Of standard error only
// the last mebibyte or so is kept. Never throws.
Output run(const QString &target, const QString &script, const QStringList &arguments, double timeLimitSeconds,
           qint64 outputLimit = defaultOutputLimit);

} // namespace RemoteShell

// The ssh target and start folder of an "ssh" or "sftp" address (the scheme is not looked
// at): the bare host when the address has neither user nor port, else "ssh://" + user + "@"
// + host + ":" + port (the parts that are there; an IPv6 host in brackets). The path is the
// address's path, none when empty. A password in the address is never used. Nothing for an
// address without a host.
struct SshTarget
{
    QString target;
    std::optional<QString> path;
};
std::optional<SshTarget> sshTarget(const QUrl &url);

// The host as people read it: the target without a leading "ssh://".
QString displayHost(const QString &target);

// The short form of a remote path for titles: "~" for an empty path; paths of up to three
// pieces unchanged; longer ones as "…/" and their last two pieces.
QString shortRemotePath(const QString &path);

// The last line of ssh's error output worth showing: empty lines and "Warning:" lines
// dropped; CR LF counts as one break.
QString cleanSSHStderr(const QString &text);

// The sentence for a failed run, naming the server as `host`: a refused key, an unknown
// name, an unreachable server, a host key not yet known, a host key that changed (which
// Velto refuses), else ssh's own last line, else "ssh exited with " and the status.
QString sshErrorMessage(int status, const QString &error, const QString &host);

// Whether a failed run failed only because the server's key is not known yet (a key that
// changed is not such a case): then the person may be asked to trust it.
bool isUnknownHostKey(const QString &error);
