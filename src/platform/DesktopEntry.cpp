/*
 * Turns the bytes of a .desktop file into a launch, a web link or a refusal sentence. Control runs
 * one way: planFile reads the file, plan calls parse, then splitExec on the Exec value, then
 * expandFieldCodes on the resulting words, and finally looks up the program. The order matters,
 * because each step expects the escapes of the one before to be gone. No state is kept between
 * calls, and the lookups plan needs are passed in as functions.
 */
#include "platform/DesktopEntry.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopEntry {
namespace {

constexpr qint64 largestEntry = 1 << 20;

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

// The escapes of a string value: \s \n \t \r \\. Any other backslash stays, for the Exec
// quoting rules to read.
QString unescapeValue(QStringView raw)
{
    // Exec text passes two layers of escapes, of which this undoes the first. Four backslashes
    // inside a quoted argument in the file become two here, and splitExec then makes them one.
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            value.append(raw[i]);
            continue;
        }
        const QChar next = raw[i + 1];
        switch (next.unicode()) {
        case 's': value.append(u' '); break;
        case 'n': value.append(u'\n'); break;
        case 't': value.append(u'\t'); break;
        case 'r': value.append(u'\r'); break;
        case '\\': value.append(u'\\'); break;
        default: value.append(u'\\'); value.append(next); break;
        }
        // Steps over the escaped character, so the second half of a double backslash can't begin
        // another escape.
        ++i;
    }
    return value;
}

bool isTrue(const QString &value)
{
    return value == QStringLiteral("true") || value == QStringLiteral("1");
}

// What a file code of `code` stands for without files; false for a code the rules don't know.
bool expandCode(QChar code, const Entry &entry, const QString &entryPath, QString &into)
{
    switch (code.unicode()) {
    case '%': into.append(u'%'); return true;
    case 'c': into.append(entry.name); return true;
    case 'k': into.append(entryPath); return true;
    case 'f': case 'F': case 'u': case 'U':
    case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
    case 'i': // only as a whole argument it means something
        return true;
    default: return false;
    }
}

} // namespace

std::optional<Entry> parse(const QByteArray &text)
{
    // The views made by the split below point into this string, so it has to outlive the loop.
    const QString content = QString::fromUtf8(text);
    std::optional<Entry> entry;
    bool inGroup = false;
    for (QStringView line : QStringView(content).split(u'\n')) {
        // Trimming also drops the carriage return of a file with CRLF line ends, which would
        // otherwise stick to each value and break the group comparison.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            // The first group holds the entry; a second one of that name is not read again.
            if (inGroup && entry)
                inGroup = false;
            else if (inGroup)
                entry = Entry();
            continue;
        }
        if (!inGroup)
            continue;
        // Skips a line without '=' (-1) and one with nothing before it (0). Only the first '='
        // divides, so "Exec=env A=1 prog" keeps "env A=1 prog" as its value.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        // Keys must match exactly, so "Name[de]" falls through all the branches. A key given twice
        // keeps its last value. `entry` holds a value here, since inGroup is only true once the
        // group has created it.
        if (key == u"Type")
            entry->type = value;
        else if (key == u"Name")
            entry->name = value;
        else if (key == u"Exec")
            entry->exec = value;
        else if (key == u"TryExec")
            entry->tryExec = value;
        else if (key == u"Path")
            entry->path = value;
        else if (key == u"Icon")
            entry->icon = value;
        else if (key == u"URL")
            entry->url = value;
        else if (key == u"Terminal")
            entry->terminal = isTrue(value);
    }
    return entry;
}

std::optional<QStringList> splitExec(const QString &exec)
{
    static const QString reserved = QStringLiteral("\"'\\><~|&;$*?#()`\n");
    QStringList arguments;
    QString current;
    // Kept apart from `current` being empty, so that a quoted empty string still counts as an
    // argument.
    bool inArgument = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\') {
                if (i + 1 == exec.size())
                    return std::nullopt;
                const QChar next = exec[++i];
                // Inside quotes only these four may follow a backslash.
                if (next != u'"' && next != u'`' && next != u'$' && next != u'\\')
                    return std::nullopt;
                current.append(next);
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
            continue;
        }
        // Quotes may open in the middle of a word and don't end it: a"b c"d gives the single
        // argument "ab cd".
        inArgument = true;
        if (c == u'"') {
            inQuotes = true;
            continue;
        }
        if (reserved.contains(c))
            return std::nullopt;
        current.append(c);
    }
    if (inQuotes)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    // A missing Exec key arrives as an empty string and ends here, as does one of blanks only.
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<QStringList> expandFieldCodes(const QStringList &arguments, const Entry &entry, const QString &entryPath)
{
    QStringList expanded;
    for (const QString &argument : arguments) {
        // The one code that turns into two arguments, so it is handled before the character loop,
        // which builds just one. Without an icon it yields none.
        if (argument == QStringLiteral("%i")) {
            if (!entry.icon.isEmpty())
                expanded << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        QString result;
        bool hadCode = false;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%') {
                result.append(argument[i]);
                continue;
            }
            // A '%' with nothing after it is refused like an unknown code. Inserted text isn't
            // scanned again, so "%%f" becomes a literal "%f", and a Name with spaces stays within
            // one argument because splitting is already done.
            if (i + 1 == argument.size() || !expandCode(argument[i + 1], entry, entryPath, result))
                return std::nullopt;
            hadCode = true;
            ++i;
        }
        // An argument that was only a file code stands for no argument at all.
        if (hadCode && result.isEmpty())
            continue;
        // "--file=%f" arrives here as "--file=", while a quoted empty argument also stays, because
        // it held no code.
        expanded.append(result);
    }
    return expanded;
}

Plan plan(const QByteArray &text, const QString &entryPath, const std::function<QString(const QString &)> &findProgram,
          const std::function<bool(const QString &)> &isRunnable)
{
    const QString shownName = quoted(FileNames::shown(itemName(entryPath)));
    const std::optional<Entry> entry = parse(text);
    if (!entry || entry->type.isEmpty())
        return Refusal{shownName + QStringLiteral(" isn't a valid application entry.")};
    if (entry->type == QStringLiteral("Link")) {
        // The scheme test below is what keeps file: and other addresses from becoming a Link.
        const QUrl url(entry->url, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
            return Refusal{shownName + QStringLiteral(" links to something other than a web page; Velto opens only web links from such entries.")};
        return Link{url.toString()};
    }
    if (entry->type != QStringLiteral("Application"))
        return Refusal{shownName + QStringLiteral(" isn't an application entry.")};
    const std::optional<QStringList> split = splitExec(entry->exec);
    if (!split)
        return Refusal{shownName + QStringLiteral(" has no command Velto can run: its Exec line is missing or not written by the desktop's rules.")};
    const std::optional<QStringList> arguments = expandFieldCodes(*split, *entry, entryPath);
    // The list can be empty even after a good split: "Exec=%f" splits into one word, which
    // expansion then drops.
    if (!arguments || arguments->isEmpty())
        return Refusal{shownName + QStringLiteral(" has no command Velto can run: its Exec line uses an unknown field code.")};

    const QString folder = entry->path.isEmpty() ? parentFolder(entryPath) : entry->path;
    // Three cases: an absolute path is taken as is, one with a slash inside is joined to the
    // working folder, and a bare name is searched for. With no Path key, "bin/run" in
    // /opt/x/a.desktop becomes /opt/x/bin/run.
    auto locate = [&](const QString &program) -> QString {
        if (program.startsWith(u'/'))
            return program;
        if (program.contains(u'/'))
            return childPath(folder, program);
        return findProgram(program);
    };
    // An empty path is the lookup's "not found" and never reaches isRunnable.
    auto runnable = [&isRunnable](const QString &path) { return !path.isEmpty() && isRunnable(path); };
    if (!entry->tryExec.isEmpty() && !runnable(locate(entry->tryExec)))
        return Refusal{shownName + QStringLiteral(" needs ") + quoted(entry->tryExec) + QStringLiteral(", which isn't installed.")};
    const QString program = locate(arguments->first());
    if (!runnable(program))
        return Refusal{shownName + QStringLiteral(" runs ") + quoted(arguments->first()) + QStringLiteral(", which isn't installed.")};
    return Launch{program, arguments->mid(1), folder, entry->terminal};
}

Plan planFile(const QString &entryPath)
{
    const QString shownName = quoted(FileNames::shown(itemName(entryPath)));
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type can only be
    // checked once the descriptor exists.
    const int fd = ::open(FileNames::toKernel(entryPath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Refusal{shownName + QStringLiteral(" can't be read.")};
    struct stat st;
    // Examines the open descriptor rather than the path, so the file checked is the one read below
    // even if the name is replaced in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largestEntry) {
        ::close(fd);
        return Refusal{shownName + QStringLiteral(" isn't a valid application entry.")};
    }
    QByteArray text(qsizetype(st.st_size), '\0');
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // If the file shrank after fstat, this cuts off the zero bytes that were never filled.
    text.truncate(got);
    return plan(text, entryPath, [](const QString &name) { return QStandardPaths::findExecutable(name); },
                [](const QString &path) {
                    struct stat program;
                    const QByteArray native = FileNames::toKernel(path);
                    // The regular-file test is needed because folders usually pass X_OK as well.
                    // stat follows symbolic links, so a link to a program counts as runnable.
                    return ::stat(native.constData(), &program) == 0 && S_ISREG(program.st_mode)
                        && ::access(native.constData(), X_OK) == 0;
                });
}

} // namespace DesktopEntry
