/*
 * Runs a shell script on another host through one ssh child process and works out what came back,
 * then offers helpers for addresses, paths and ssh's error texts. A run quotes the script, wraps
 * it in printf lines that carry a random marker, starts ssh, drains both pipes under a time and a
 * byte limit, and cuts the text between the marker lines out of each stream. Runs share
 * connections through sockets in one private folder, made at the first request and kept in a
 * single state behind a mutex. Once that state is closed no new folder is made; an exit handler,
 * registered when a folder exists, closes it too.
 */
#include "remote/RemoteShell.h"

#include "platform/ChildProcess.h"
#include "platform/ProcessRunner.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; runQuietly hands it to posix_spawn so that ssh
// gets this process's environment.
extern char **environ;

namespace RemoteShell {

const QStringList &sshOptions()
{
    static const QStringList options = {QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                                        QStringLiteral("-o"), QStringLiteral("ConnectTimeout=10"),
                                        QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15")};
    return options;
}

QString sshProgram()
{
    return findTool(QStringLiteral("ssh"));
}

QString quote(const QString &text)
{
    // Within single quotes sh takes every character as it stands except the quote itself, so that
    // is the one to replace. An empty text gives '' and so still counts as an argument.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellCommand(const QString &script, const QStringList &arguments)
{
    // The user's login shell on the server parses this line first, so the script is quoted once to
    // reach sh in one piece. The word after the script becomes "$0", which makes the first
    // argument "$1": script ls "$1" with argument a b gives sh -c 'ls "$1"' velto 'a b'.
    QString line = QStringLiteral("sh -c ") + quote(script) + QStringLiteral(" velto");
    for (const QString &argument : arguments)
        line += QLatin1Char(' ') + quote(argument);
    return line;
}

QByteArray newMarker()
{
    // Four words are 16 bytes, hence 32 hexadecimal digits; with the six characters in front the
    // marker is 38 long. Their byte order does not matter, as the text is only compared with
    // itself.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArrayLiteral("velto-") + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

QString framedScript(const QString &script, QByteArrayView marker, bool closing)
{
    // printf joins the marker's two halves: the command's own text never holds it whole.
    const qsizetype half = marker.size() / 2;
    // A marker of 38 characters splits 19 and 19. The halves are put between quotes without
    // quote(), so a marker must hold no single quote.
    const QString pieces = QLatin1Char('\'') + QString::fromLatin1(marker.first(half)) + QStringLiteral("' '")
        + QString::fromLatin1(marker.sliced(half)) + QLatin1Char('\'');
    // The line break in front puts the marker at the start of a line even when a login file's text
    // ended without one; unframe searches for it together with both breaks.
    const QString opening = QStringLiteral("printf '\\n%s%s\\n' ") + pieces;
    const QString closingLine = QStringLiteral("printf '\\n%s%s %s\\n' ") + pieces + QStringLiteral(" \"$s\"");
    // The parentheses matter: an "exit" in the script leaves only the subshell, so its status is
    // still caught and the closing lines still print. The line break before ")" keeps a script
    // that ends in a comment from swallowing it.
    return opening + QStringLiteral("; ") + opening + QStringLiteral(" >&2\n(\n") + script + QStringLiteral("\n)\ns=$?; ")
        + closingLine + QStringLiteral(" >&2; ") + (closing ? closingLine + QStringLiteral("; ") : QString())
        + QStringLiteral("exit \"$s\"");
}

Frame unframe(QByteArrayView output, QByteArrayView marker)
{
    Frame frame;
    const QByteArray opening = '\n' + marker.toByteArray() + '\n';
    // The first opening line counts, so whatever a login file printed before it is dropped.
    // Without one the frame goes back unopened and with empty bytes.
    const qsizetype start = output.indexOf(opening);
    if (start < 0)
        return frame;
    frame.opened = true;
    QByteArrayView rest = output.sliced(start + opening.size());
    // The last closing line counts: a login file may print after it, never the script.
    const QByteArray closing = '\n' + marker.toByteArray() + ' ';
    // The break before the marker belongs to the frame, not to the script's output. After the
    // opening line, "a\n" followed by "\nMARKER 0\n" gives end 2 and leaves "a\n" with its own
    // break; a silent script gives end 0 and empty bytes.
    const qsizetype end = rest.lastIndexOf(closing);
    if (end >= 0) {
        const QByteArrayView line = rest.sliced(end + closing.size());
        // The status counts only when a line break follows it and the text between is a number. A
        // closing line cut short in transit therefore sets no status, which run takes for a script
        // that did not finish.
        const qsizetype stop = line.indexOf('\n');
        bool ok = false;
        const int status = stop > 0 ? line.first(stop).toByteArray().toInt(&ok) : 0;
        if (ok) {
            frame.status = status;
            rest = rest.first(end);
        }
    }
    frame.out = rest.toByteArray();
    return frame;
}

QByteArray unframeErrors(QByteArrayView errors, QByteArrayView marker)
{
    // Only the opening line decides here: when the connection drops before the closing line, what
    // the script had written to standard error is still returned.
    const Frame frame = unframe(errors, marker);
    return frame.opened ? frame.out : errors.toByteArray();
}

bool isUsableTarget(const QString &target)
{
    // ssh would read a leading "-" as one of its own options.
    if (target.isEmpty() || target.startsWith(QLatin1Char('-')))
        return false;
    return std::none_of(target.cbegin(), target.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

namespace {

// The shared connections' folder and the client that ends them. Plain strings: the exit
// handler may run after Qt's own statics are gone.
struct Sharing
{
    // Guards the fields below. It stays locked while connections are being ended, so a run asking
    // for the folder meanwhile waits for that.
    std::mutex mutex;
    bool tried = false;  // the folder was made, or could not be
    bool closed = false; // closeSharedConnections ran: no sharing any more
    std::string folder;
    // Found when the folder is made, since the exit handler can no longer look it up through Qt.
    std::string ssh;
};

Sharing &sharing()
{
    static Sharing *const state = new Sharing; // never destroyed: the exit handler uses it
    return *state;
}

bool isPrivateFolder(const std::string &path)
{
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test. The mask covers
    // the set-id and sticky bits as well: mode 2700 or 1700 is refused like 0755.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07777) == 0700;
}

// ssh binds FOLDER/<40 hex digits> through a temporary name 17 bytes longer, within the 108
// bytes of a socket address; and the path goes into an ssh option, where "%" and blanks would
// mean something else.
bool fitsControlPath(const std::string &folder)
{
    // 49 bytes, a slash, 40 digits and the 17 extra make 107, which leaves one byte for the
    // closing zero. "/tmp/velto-ssh-XXXXXX" has 21.
    return folder.size() <= 49 && std::all_of(folder.cbegin(), folder.cend(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.'
                   || c == '_' || c == '-';
           });
}

std::string makeSharingFolder()
{
    // Tried in order: the session's own runtime folder if it is absolute and private, then /tmp,
    // where the name that mkdtemp picks and the mode it sets do the separating.
    std::vector<std::string> parents;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        parents.emplace_back(runtime);
    parents.emplace_back("/tmp");
    for (const std::string &parent : parents) {
        // mkdtemp writes the final name over the X's in this string, so afterwards it is the
        // folder's path. The length stays the same, which is why the fit can be tested before
        // anything is created.
        std::string pattern = parent + "/velto-ssh-XXXXXX";
        if (!fitsControlPath(pattern) || !::mkdtemp(pattern.data()))
            continue;
        // The mode can differ from what mkdtemp asked for, for example when the parent hands down
        // its set-group-id bit. Such a folder is removed again and the next parent tried.
        if (isPrivateFolder(pattern))
            return pattern;
        ::rmdir(pattern.c_str());
    }
    return {};
}

// Runs ssh with `arguments` and nothing on its standard streams; ended after five seconds.
void runQuietly(const std::string &ssh, const std::vector<std::string> &arguments)
{
    // These pointers lead into `ssh` and `arguments`, which must stay unchanged until the process
    // is started. The casts only satisfy posix_spawn's signature; it does not write to the
    // strings.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(ssh.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and it does not search PATH,
    // so `ssh` has to be a path.
    const int failed = ::posix_spawn(&pid, ssh.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return;
    // 500 rounds of 10 milliseconds make the five seconds. waitpid gives 0 while the child still
    // runs; an error other than EINTR means there is no child left to wait for.
    for (int waited = 0; waited < 500; ++waited) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    ::kill(pid, SIGKILL);
    // The killed child must still be collected, or it would remain as a zombie; a signal that
    // interrupts the wait only repeats it.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Asks the master behind `socket` to end through ssh's multiplexing protocol (PROTOCOL.mux in
// OpenSSH: each side's hello, then a terminate request); what `ssh -O exit` sends, without a
// process started for it. Whether the master said yes; two seconds at most.
bool askToEnd(const std::string &socket)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, because the copy below includes the closing zero.
    if (socket.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    // Close-on-exec keeps this descriptor out of processes that other threads start meanwhile.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // One deadline covers the whole exchange, both packets included, so a master that answers in
    // small pieces cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Reads one packet (a 32-bit length, then that many bytes) and gives its type.
    bool closed = false; // the master closed the connection
    const auto packet = [&]() -> std::optional<quint32> {
        unsigned char bytes[4096];
        // First the four length bytes are wanted, then the body as well. No read asks for more
        // than the current packet, so bytes of the next one stay in the socket for the next call.
        size_t want = 4, got = 0;
        bool body = false;
        while (got < want) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
                return std::nullopt;
            const ssize_t n = ::read(fd, bytes + got, want - got);
            closed = n == 0;
            if (n <= 0)
                return std::nullopt;
            got += size_t(n);
            if (got == want && !body) {
                const quint32 length = qFromBigEndian<quint32>(bytes);
                // The body must hold at least the four bytes of its type, and at most 4092 bytes
                // fit behind the length in the buffer.
                if (length < 4 || length > sizeof bytes - 4)
                    return std::nullopt;
                want += length;
                body = true;
            }
        }
        return qFromBigEndian<quint32>(bytes + 4);
    };
    constexpr quint32 hello = 0x00000001, terminate = 0x10000005, ok = 0x80000001;
    bool ended = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ended = errno == ECONNREFUSED || errno == ENOENT; // nobody listens: nothing to end
    } else if (packet() == hello) {
        unsigned char request[24];
        // Two packets in one send: 8, hello, 4 and 8, terminate, 1. Each 8 counts the two words
        // after it, so the whole is 24 bytes. MSG_NOSIGNAL turns a connection already gone into a
        // failed send rather than a SIGPIPE that would end the process.
        const quint32 words[6] = {8, hello, 4, 8, terminate, 1}; // lengths, types, version 4, request id 1
        for (int i = 0; i < 6; ++i)
            qToBigEndian(words[i], request + 4 * i);
        // A master that ends at once may close before its answer goes out.
        ended = ::send(fd, request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request) && (packet() == ok || closed);
    }
    ::close(fd);
    return ended;
}

// Ends the connection behind each socket of the folder; with `remove`, then removes the folder.
// Called with the state's lock held.
void endConnections(Sharing &state, bool remove)
{
    // The folder is tested again at each use: if it was deleted or replaced since it was made,
    // nothing under that path is touched.
    if (state.folder.empty() || !isPrivateFolder(state.folder))
        return;
    // The names are gathered before any master is asked, since a master removes its socket as it
    // ends and that would change the folder in the middle of the listing.
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(state.folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    for (const std::string &name : names) {
        const std::string path = state.folder + '/' + name;
        struct stat st;
        // Should the protocol fail, ssh itself asks; the socket is named in full, so no
        // configuration file and no host is needed to reach it.
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && !askToEnd(path) && !state.ssh.empty())
            runQuietly(state.ssh, {"-F", "/dev/null", "-o", "BatchMode=yes", "-o", "ControlPath=" + path, "-O", "exit",
                                   "--", "velto-shared"});
        // This may well fail because the master already removed its socket, which is fine. Entries
        // of other kinds are unlinked too, as rmdir takes only an empty folder.
        if (remove)
            ::unlink(path.c_str());
    }
    if (remove) {
        ::rmdir(state.folder.c_str());
        state.folder.clear();
    }
}

void closeAtExit()
{
    // After an orderly closing the folder's name is empty, so this second call returns without
    // doing anything.
    closeSharedConnections();
}

} // namespace

QString sharedConnectionFolder()
{
    Sharing &state = sharing();
    const std::lock_guard lock(state.mutex);
    // One attempt per process: a failure is remembered as well, and later runs go unshared without
    // trying again. This also registers the exit handler at most once.
    if (!state.tried && !state.closed) {
        state.tried = true;
        state.ssh = sshProgram().toStdString();
        state.folder = makeSharingFolder();
        if (!state.folder.empty())
            std::atexit(closeAtExit);
    }
    return QString::fromStdString(state.folder);
}

QStringList sharingOptions(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // ssh replaces %C with a hash over the connection's hosts, port and user, so each destination
    // gets a socket of its own. An idle master ends itself after 60 seconds.
    return {QStringLiteral("-o"), QStringLiteral("ControlMaster=auto"), QStringLiteral("-o"),
            QStringLiteral("ControlPersist=60"), QStringLiteral("-o"), QStringLiteral("ControlPath=") + folder + QStringLiteral("/%C")};
}

void endSharedConnections()
{
    Sharing &state = sharing();
    const std::lock_guard lock(state.mutex);
    endConnections(state, false);
}

void closeSharedConnections()
{
    Sharing &state = sharing();
    const std::lock_guard lock(state.mutex);
    // Set under the same lock as the ending, and even when no folder was ever made, so a run that
    // comes later cannot create one that nobody would remove.
    state.closed = true;
    endConnections(state, true);
}

QStringList sshArguments(const QString &target, const QString &command)
{
    // The first call may create the shared folder. `target` is not checked here: callers need
    // isUsableTarget first, as run does.
    QStringList arguments = sshOptions() + sharingOptions(sharedConnectionFolder());
    QString destination = target;
    if (target.startsWith(QLatin1String("ssh://"))) {
        const QUrl url(target, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            if (url.port() > 0)
                arguments << QStringLiteral("-p") << QString::number(url.port());
            // ssh takes the user from the text before the last "@"; an IPv6 host goes bare.
            destination = url.userName().isEmpty() ? url.host() : url.userName() + QLatin1Char('@') + url.host();
        }
    }
    arguments << QStringLiteral("--") << destination;
    if (!command.isEmpty())
        arguments << command;
    return arguments;
}

Output run(const QString &target, const QString &script, const QStringList &arguments, double timeLimitSeconds,
           qint64 outputLimit)
{
    // The early returns below leave the status at -1 and put the reason in `err`.
    Output output;
    if (!isUsableTarget(target)) {
        output.err = QStringLiteral("“%1” isn't a server name Velto can use.").arg(target);
        return output;
    }
    ChildProcess::Launch launch;
    launch.program = sshProgram();
    if (launch.program.isEmpty()) {
        output.err = QStringLiteral("The ssh client isn't installed (Debian's openssh-client).");
        return output;
    }
    // Kept for the whole run: the same marker frames the script and later finds the frame in both
    // streams.
    const QByteArray marker = newMarker();
    launch.arguments = sshArguments(target, shellCommand(framedScript(script, marker, true), arguments));
    // The limit is the script's own output: the frame's two lines come on top of it.
    const qint64 frameBytes = 2 * (marker.size() + 2) + 16;
    // With a 38-character marker the allowance is 96 bytes; the opening line takes 40 and a
    // closing line with a three-digit status 44. When adding it would overflow, the limit is used
    // alone. Text from login files counts against this limit too.
    const qint64 rawLimit = outputLimit > std::numeric_limits<qint64>::max() - frameBytes ? outputLimit
                                                                                           : outputLimit + frameBytes;
    QString failure;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(launch, &failure);
    if (!child) {
        output.err = failure;
        return output;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(qint64(timeLimitSeconds * 1000.0));
    // Unset while the run is left alone. Once SIGTERM has been sent it holds the time for SIGKILL,
    // and the loop waits for that instead of the deadline.
    std::optional<Clock::time_point> killAt;
    QByteArray errorBytes;
    // The buffer may grow to four times this before it is trimmed to its last mebibyte, so the
    // costly removal from the front happens rarely.
    constexpr qsizetype errorKeep = qsizetype(1) << 20;
    // Both pipes are drained together until both end, whatever the child does meanwhile.
    while (child->outputFd() >= 0 || child->errorFd() >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        for (const int fd : {child->outputFd(), child->errorFd()}) {
            if (fd >= 0)
                fds[count++] = {fd, POLLIN, 0};
        }
        const Clock::time_point wake = killAt ? *killAt : deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        // poll takes a negative time as "wait forever", so a moment already past becomes 0. The
        // upper bound wakes the loop at least once a second.
        const int ready = ::poll(fds, count, int(std::clamp<qint64>(left, 0, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            // A hang-up is read like data: bytes may still wait in the pipe, and only a read that
            // gives 0 marks its end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const bool isOut = fds[i].fd == child->outputFd();
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0 && isOut) {
                // With a raw limit of 1096 and 1000 bytes held, a read of 200 adds 96 and marks
                // the run cut. Output that fills the limit exactly is not cut.
                const qint64 room = std::max<qint64>(rawLimit - output.out.size(), 0);
                output.out.append(buffer, std::min<qint64>(got, room));
                output.cut = output.cut || got > room;
            } else if (got > 0) {
                errorBytes.append(buffer, got);
                // The last lines are the ones worth showing.
                if (errorBytes.size() > errorKeep * 4)
                    errorBytes.remove(0, errorBytes.size() - errorKeep);
            } else if (got == 0 || errno != EINTR) {
                // The end of the stream or a real error closes this pipe alone; the other is
                // drained on. An interrupted read is tried again in the next round.
                isOut ? child->closeOutput() : child->closeError();
            }
        }
        const Clock::time_point now = Clock::now();
        // Standard output is given up at once, while standard error is still read until the child
        // ends. If the run was already being ended, its earlier time for SIGKILL stands.
        if (output.cut && child->outputFd() >= 0) {
            child->closeOutput();
            if (!killAt) {
                child->terminate();
                killAt = now + std::chrono::seconds(2);
            }
        }
        // A run already being ended because it was cut does not count as timed out as well.
        if (!killAt && now >= deadline) {
            output.timedOut = true;
            child->terminate();
            killAt = now + std::chrono::seconds(2);
        } else if (killAt && now >= *killAt) {
            // Closing both pipes ends the loop even when some other process inherited them and
            // lives on.
            child->kill();
            // Whatever still holds the pipes open is of no interest any more.
            child->closeOutput();
            child->closeError();
        }
    }
    output.status = child->wait();
    output.err = QString::fromUtf8(unframeErrors(errorBytes, marker));
    Frame frame = unframe(output.out, marker);
    output.out = std::move(frame.out);
    // The allowance for the frame can let a little too much through. With a limit of 1000, a
    // script printing 1010 bytes and its frame take 1092 of the 1096 allowed, so reading never
    // stopped; the surplus is dropped here.
    if (output.out.size() > outputLimit) {
        output.out.truncate(outputLimit);
        output.cut = true;
    }
    // The script's own status wins over the child's, which a login file or a signal may have
    // changed after the script was done.
    if (frame.status) {
        output.status = *frame.status;
    } else if (output.status != sshFailure && !output.timedOut) {
        // Without the closing line, any status but ssh's own failure is a login file's.
        if (!output.err.isEmpty() && !output.err.endsWith(QLatin1Char('\n')))
            output.err += QLatin1Char('\n');
        // The sentence goes last and on its own line because cleanSSHStderr, and through it
        // sshErrorMessage, picks the last line.
        output.status = -1;
        output.err += frame.opened ? QStringLiteral("The server ended Velto's command before it finished.")
                                   : QStringLiteral("The server's login files kept Velto's command from running.");
    }
    if (output.timedOut) {
        if (!output.err.isEmpty() && !output.err.endsWith(QLatin1Char('\n')))
            output.err += QLatin1Char('\n');
        output.err += QStringLiteral("No answer within %1 seconds.").arg(timeLimitSeconds);
    }
    return output;
}

} // namespace RemoteShell

std::optional<SshTarget> sshTarget(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return std::nullopt;
    SshTarget result;
    const QString user = url.userName();
    const int port = url.port();
    if (user.isEmpty() && port < 0) {
        result.target = host;
    } else {
        // Without brackets the colons of an IPv6 address could not be told from the one before the
        // port when sshArguments parses the target again.
        const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        result.target = QStringLiteral("ssh://") + (user.isEmpty() ? QString() : user + QLatin1Char('@')) + shownHost
            + (port < 0 ? QString() : QLatin1Char(':') + QString::number(port));
    }
    if (!url.path().isEmpty())
        result.path = url.path();
    return result;
}

QString displayHost(const QString &target)
{
    return target.startsWith(QLatin1String("ssh://")) ? target.mid(6) : target;
}

QString shortRemotePath(const QString &path)
{
    // Doubled or trailing slashes make no pieces. "/srv/www/site" has three and stays;
    // "/srv/www/site/logs" has four and becomes "…/site/logs"; "/" has none and stays "/".
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 4)
        return path.isEmpty() ? QStringLiteral("~") : path;
    return QStringLiteral("…/") + pieces.mid(pieces.size() - 2).join(QLatin1Char('/'));
}

QString cleanSSHStderr(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Searched from the end, since ssh names its reason for giving up last. When nothing but
    // warnings is left, the result is empty and sshErrorMessage falls back to the status.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(QLatin1String("Warning:")))
            return *line;
    }
    return {};
}

namespace {

bool hostKeyChanged(const QString &error)
{
    // These are phrases from OpenSSH's own banner, matched with their exact capitals anywhere in
    // the text.
    return error.contains(QLatin1String("REMOTE HOST IDENTIFICATION HAS CHANGED"))
        || error.contains(QLatin1String("POSSIBLE DNS SPOOFING DETECTED"));
}

} // namespace

bool isUnknownHostKey(const QString &error)
{
    // Must come first: for a changed key ssh also ends with "Host key verification failed", which
    // would otherwise pass for an unknown key and lead to an offer to trust it.
    if (hostKeyChanged(error))
        return false;
    return error.contains(QLatin1String("Host key verification failed"))
        || error.contains(QLatin1String("No matching host key")) || error.contains(QLatin1String("host key is known for"));
}

QString sshErrorMessage(int status, const QString &error, const QString &host)
{
    // Looked at in the whole output: ssh's warning banner stands above its last line.
    if (hostKeyChanged(error))
        return host
            + QStringLiteral(" has a different host key than the one in ~/.ssh/known_hosts. Velto won't connect: the server "
                             "may be an impostor. If the key changed on purpose, remove the old one with "
                             "“ssh-keygen -R HOST” and connect again.")
                  .replace(QLatin1String("HOST"), host);
    // The tests from here on see this one line only, and the first that matches decides.
    const QString line = cleanSSHStderr(error);
    if (line.contains(QLatin1String("Permission denied")))
        return host
            + QStringLiteral(" refused the ssh key. Velto only uses keys (no passwords): add your key to the server's "
                             "authorized_keys, or set it in ~/.ssh/config.");
    if (line.contains(QLatin1String("Could not resolve")))
        return QStringLiteral("Can't find a server called ") + host + QLatin1Char('.');
    if (line.contains(QLatin1String("timed out")) || line.contains(QLatin1String("Connection refused"))
        || line.contains(QLatin1String("No route")))
        return QStringLiteral("Can't reach ") + host + QStringLiteral(": ") + line;
    // Means an unknown key here, because a changed one was already answered above.
    if (line.contains(QLatin1String("Host key verification failed")))
        return host
            + QStringLiteral(" isn't in ~/.ssh/known_hosts yet. Connect once with ssh in a terminal to confirm its "
                             "fingerprint.");
    // Sentences that run added itself come out here unchanged, such as "No answer within 40
    // seconds."
    if (!line.isEmpty())
        return line;
    return QStringLiteral("ssh exited with ") + QString::number(status);
}
