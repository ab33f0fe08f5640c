// The Mail window with five accounts whose pages are served on 127.0.0.1: the time from
// making the window until the selected account's page has loaded and painted its first
// frame, on a warm start (the profiles and the page cache exist: one untimed run first).
// Each run makes a new store on the same folders, as a new launch does.
#include "BenchTimer.h"

#include "ai/AISettings.h"
#include "mail/MailStore.h"
#include "mail/MailWebView.h"
#include "mail/MailWindow.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QHttpServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <cstdio>

int main(int argc, char *argv[])
{
    prepareMailEngine();
    QApplication app(argc, argv);
    QHttpServer http;
    http.route("/inbox/<arg>", [](int n) {
        return QHttpServerResponse("text/html", QByteArrayLiteral("<html><head><title>Inbox (") + QByteArray::number(n)
                                                    + QByteArrayLiteral(")</title></head><body><div role=main>")
                                                    + QByteArray(20000, 'x') + QByteArrayLiteral("</div></body></html>"));
    });
    QTcpServer tcp;
    tcp.listen(QHostAddress::LocalHost);
    http.bind(&tcp);

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("mail.conf")));
    AISettings ai(dir.filePath(QStringLiteral("ai")), QString());
    MailStore::Places places;
    places.ownWebsiteDataRoot = dir.filePath(QStringLiteral("web"));
    places.webCacheRoot = dir.filePath(QStringLiteral("cache"));
    places.dorvaneAccountsFile = dir.filePath(QStringLiteral("none.json"));
    places.dorvaneWebsiteDataRoot = dir.filePath(QStringLiteral("none"));
    places.downloadsFolder = dir.filePath(QStringLiteral("Downloads"));
    places.asideFolder = dir.filePath(QStringLiteral("aside"));
    {
        MailStore first(settings, places);
        for (int i = 0; i < 5; ++i)
            first.add(MailAccount{QUuid::createUuid(), QStringLiteral("Account %1").arg(i + 1),
                                  QStringLiteral("http://127.0.0.1:%1/inbox/%2").arg(tcp.serverPort()).arg(i + 1),
                                  std::nullopt});
        first.setSelected(first.accounts().first().id);
        first.save();
    }

    const auto open = [&] {
        MailStore store(settings, places);
        store.setSelected(store.accounts().first().id);
        auto window = std::make_unique<MailWindow>(store, ai);
        window->resize(1200, 800);
        window->show();
        const QUuid selected = *store.selected();
        bool painted = false;
        QTest::qWaitFor([&] { return store.existingWebView(selected) != nullptr; }, 30000);
        MailWebView *view = store.existingWebView(selected);
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [&painted, view](bool) {
            // The frame after the load: one round trip through the page's renderer.
            view->page()->runJavaScript(QStringLiteral("1"), [&painted](const QVariant &) { painted = true; });
        });
        QTest::qWaitFor([&] { return painted; }, 30000);
        window.reset();
    };
    open(); // warms the profiles and the cache
    const double seconds = medianSeconds(5, open);
    printSeconds(seconds);
    return 0;
}
