// Memory of idle mail accounts: opens one account's page, then four more, each in its own
// profile and its own host on screen (so the store keeps all five, as it keeps pages on
// screen, where the Mail window alone keeps only the three used last), waits until every page has loaded and the engine has
// settled, and reads the proportional set size (PSS) of Velto's process and of the engine's
// helper processes it started. Prints "megabytes-first X" (the first account, engine start
// included) and "megabytes-per-account X" (each further idle account).
//
//     mail_bench

#include "mail/MailStore.h"
#include "mail/MailWebView.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// PSS of `pid` in kilobytes (0 when it cannot be read).
qint64 pssKilobytes(const QString &pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    return 0;
}

// This process and every process below it.
qint64 treeKilobytes()
{
    QHash<QString, QString> parentOf;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (!pid.at(0).isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            parentOf.insert(pid, QString::fromLatin1(after.at(1)));
    }
    const QString self = QString::number(::getpid());
    qint64 total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        QString walk = it.key();
        for (int depth = 0; depth < 8 && !walk.isEmpty() && walk != self; ++depth)
            walk = parentOf.value(walk);
        if (walk == self)
            total += pssKilobytes(it.key());
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    prepareMailEngine();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    MailStore::Places places;
    places.ownWebsiteDataRoot = dir.filePath(QStringLiteral("data"));
    places.webCacheRoot = dir.filePath(QStringLiteral("cache"));
    places.dorvaneAccountsFile = dir.filePath(QStringLiteral("none.json"));
    places.dorvaneWebsiteDataRoot = dir.filePath(QStringLiteral("none"));
    places.downloadsFolder = dir.filePath(QStringLiteral("Downloads"));
    places.asideFolder = dir.filePath(QStringLiteral("aside"));
    MailStore store(settings, places);

    // A small inbox-like page with some script, as a stand-in for a provider's page.
    QString page = QStringLiteral("data:text/html,<title>Inbox (1)</title><ul>");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("<li>Message %1 from someone about something</li>").arg(i);
    page += QStringLiteral("</ul><script>setInterval(function(){},1000)</script>");

    QWidget window;
    window.resize(1200, 800);
    auto *hosts = new QHBoxLayout(&window);
    window.show();

    bool ready = false;
    store.prepareSessions([&ready] { ready = true; });
    QTest::qWaitFor([&] { return ready; }, 10000);

    auto open = [&](int count) {
        QList<QUuid> ids;
        for (int i = 0; i < count; ++i) {
            const MailAccount account{QUuid::createUuid(), QStringLiteral("Account %1").arg(i), page, std::nullopt};
            store.add(account);
            auto *host = new MailHostView;
            hosts->addWidget(host);
            host->setWebView(store.webView(account));
            ids.append(account.id);
            QTest::qWaitFor([&] { return !store.isLoading(account.id) && store.unread(account.id) == 1; }, 30000);
        }
        // Let the engine settle: the figure is that of idle accounts (a fixed wait by nature).
        QTest::qWait(3000);
    };

    open(1);
    const qint64 first = treeKilobytes();
    open(4);
    const qint64 five = treeKilobytes();
    std::printf("megabytes-first %.1f\n", first / 1024.0);
    std::printf("megabytes-per-account %.1f\n", (five - first) / 4 / 1024.0);
    return 0;
}
