/*
 * Runs groups of checks against a fixture folder and turns what they report into lines on standard
 * output and an exit status. runSelfTest builds the folder, sorts and filters the groups and calls
 * them one after another; they report through the selfTest functions, which share one failure
 * counter. That counter is not reset, so a second run in the same process would start with the
 * failures of the first.
 */
#include "diagnostics/SelfTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

// A plain number without a lock, so checks must report from one thread.
qint64 g_failures = 0;

// A text that carries line breaks (recognised text does) shows them as "\n", so the report
// stays one line per check.
void printLine(QString line)
{
    // The pair "\r\n" goes first; otherwise one line break would show as two.
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    line.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed line by line, so what was printed before a crash still reaches a pipe or a file.
    std::fflush(stdout);
}

// Writes `content` as the whole file, atomically. Returns an error text, empty on success.
QString writeFixture(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("“%1” could not be written: %2").arg(path, file.errorString());
    // A failed write needs no test of its own: commit() then returns false and leaves the target
    // untouched.
    file.write(content);
    if (!file.commit())
        return QStringLiteral("“%1” could not be written: %2").arg(path, file.errorString());
    return {};
}

} // namespace

void selfTestCheck(bool ok, const QString &name)
{
    printLine((ok ? QStringLiteral("PASS  ") : QStringLiteral("FAIL  ")) + name);
    if (!ok)
        ++g_failures;
}

void selfTestFail(const QString &text)
{
    printLine(QStringLiteral("FAIL  ") + text);
    ++g_failures;
}

void selfTestInfo(const QString &text)
{
    printLine(QStringLiteral("INFO  ") + text);
}

void selfTestSkip(const QString &check, const QString &reason)
{
    printLine(QStringLiteral("SKIP ") + check + QStringLiteral(": ") + reason);
}

qint64 selfTestFailures()
{
    return g_failures;
}

bool selfTestWait(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // `done` is asked before the deadline is, so it gets at least one call even with a timeout of
    // 0, and a condition met during the last round still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from using a whole core while no events arrive.
        QThread::msleep(1);
    }
    return true;
}

QString selfTestList(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (const QString &item : items) {
        QString escaped;
        escaped.reserve(item.size() + 2);
        for (const QChar c : item) {
            switch (c.unicode()) {
            // Quotes and backslashes are escaped too, so a real line break and a typed backslash
            // with an "n" look different in the report.
            case '"': escaped += QStringLiteral("\\\""); break;
            case '\\': escaped += QStringLiteral("\\\\"); break;
            case '\n': escaped += QStringLiteral("\\n"); break;
            case '\r': escaped += QStringLiteral("\\r"); break;
            case '\t': escaped += QStringLiteral("\\t"); break;
            default:
                if (c.unicode() < 0x20)
                    escaped += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
                else
                    escaped += c;
            }
        }
        quoted.append(QLatin1Char('"') + escaped + QLatin1Char('"'));
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void removeTreeQuietly(const QString &path)
{
    const QFileInfo info(path);
    // isDir() also answers true for a link to a folder, so links are tested first: the link goes
    // and its target stays.
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return;
    }
    // QDir::removeRecursively never follows symbolic links to folders.
    QDir(path).removeRecursively();
}

QStringList lastPathComponents(const QStringList &paths)
{
    QStringList names;
    names.reserve(paths.size());
    // A path that ends in a slash gives an empty name.
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

int runSelfTest(const std::vector<SelfTestGroup> &groups, const QString &batch)
{
    SelfTestContext context;
    context.home = QDir::homePath();
    // Eight hex digits of a fresh UUID keep runs side by side out of each other's folders.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    context.root = context.home + QStringLiteral("/VeltoSelfTest-") + id;

    QString setupError;
    if (!QDir().mkpath(context.root)) {
        setupError = QStringLiteral("The folder “%1” could not be created.").arg(context.root);
    } else {
        const std::pair<const char *, const char *> fixtures[] = {
            {"a.txt", "hello invoice 42"}, {"b.md", "second"}, {"c1.txt", "dupe"}, {"c2.txt", "dupe"}};
        for (const auto &[name, content] : fixtures) {
            setupError = writeFixture(context.root + QLatin1Char('/') + QLatin1String(name), content);
            if (!setupError.isEmpty())
                break;
        }
    }
    // Without its fixtures no group runs. The status is returned directly, since this failure is
    // not in the counter.
    if (!setupError.isEmpty()) {
        printLine(QStringLiteral("FAIL  setup: ") + setupError);
        removeTreeQuietly(context.root);
        return 1;
    }

    std::vector<const SelfTestGroup *> ordered;
    ordered.reserve(groups.size());
    for (const SelfTestGroup &group : groups)
        ordered.push_back(&group);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SelfTestGroup *a, const SelfTestGroup *b) { return a->slot < b->slot; });
    // A group listed twice (a stand-in left beside the real group) would print a SKIP line
    // that contradicts the checks the real one ran.
    QSet<QString> names;
    // Looks at all groups before the batch is applied, so a doubled name fails in each batch's
    // run.
    for (const SelfTestGroup *group : ordered) {
        if (names.contains(group->name))
            selfTestFail(QStringLiteral("self-test group listed once: ") + group->name);
        names.insert(group->name);
    }
    // An empty `batch` selects everything and counts as found.
    bool batchFound = batch.isEmpty();
    for (const SelfTestGroup *group : ordered) {
        if (!batch.isEmpty() && group->batch != batch)
            continue;
        batchFound = true;
        group->run(context);
    }
    if (!batchFound)
        selfTestFail(QStringLiteral("self-test batch named: ") + batch);

    if (g_failures == 0)
        printLine(QStringLiteral("ALL PASSED"));
    else
        printLine(QString::number(g_failures) + QStringLiteral(" FAILED"));
    removeTreeQuietly(context.root);
    // Returns 1 and not the count, because an exit status keeps only 8 bits on Unix and 256
    // failures would read as 0.
    return g_failures == 0 ? 0 : 1;
}
