// Documents from outside are read and converted by LibreOffice with no network: a page
// or a Word file that names an image on a server never makes LibreOffice ask for it.
#include "ChatServer.h"
#include "ConvertFixtures.h"
#include "TestSupport.h"

#include "convert/ConvertTools.h"
#include "convert/Converter.h"
#include "convert/DocumentText.h"
#include "convert/OfficeRun.h"
#include "platform/ProcessRunner.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <atomic>

using namespace ConvertFixtures;

class TestOfficeNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void plainLibreOfficeWouldFetch();
    void noRequestArrives_data();
    void noRequestArrives();

private:
    ChatServer m_server;
    QTemporaryDir m_dir;
    QString imageAddress() const { return QStringLiteral("http://127.0.0.1:%1/pic.png").arg(m_server.port()); }
};

void TestOfficeNetwork::initTestCase()
{
    if (ConvertTools::officePath().isEmpty())
        QSKIP("LibreOffice is not installed");
    QVERIFY(m_server.isListening());
    writeFile(m_dir.filePath("page.html"),
              "<html><body><p>Hello page</p><img src=\"" + imageAddress().toUtf8() + "\"></body></html>");
    // A Word file whose picture is linked to the server, not embedded.
    const QByteArray linked
        = "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" style=\"width:10pt;height:10pt\">"
          "<v:imagedata src=\"" + imageAddress().toUtf8() + "\"/></v:shape></w:pict></w:r></w:p>";
    QVERIFY(makeDocx(m_dir.filePath("linked.docx"), QStringLiteral("Hello word"), linked));
}

// The fixture is a real trap: LibreOffice run plainly asks the server for the image. It is
// stopped, with its helpers, once the request has come (it may wait long for the picture).
void TestOfficeNetwork::plainLibreOfficeWouldFetch()
{
    QTemporaryDir work;
    const int before = m_server.requestCount();
    std::atomic<bool> asked{false};
    ProcessRequest request;
    request.program = ConvertTools::officePath();
    request.arguments = {"--headless", "--norestore", "-env:UserInstallation=file://" + work.filePath("profile"),
                         "--convert-to", "txt:Text (encoded):UTF8", "--outdir", work.filePath("out"), m_dir.filePath("page.html")};
    request.timeoutMs = 240'000;
    request.isCancelled = [&asked] { return asked.load(); };
    QFuture<void> plain = QtConcurrent::run([request] { runProcess(request); });
    QTest::qWaitFor([&] { return m_server.requestCount() > before || plain.isFinished(); }, 250'000);
    asked = true;
    QVERIFY(QTest::qWaitFor([&] { return plain.isFinished(); }, 30'000));
    QVERIFY(m_server.requestCount() > before);
}

void TestOfficeNetwork::noRequestArrives_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("isolated"); // false: the profile's settings alone
    QTest::newRow("assistant reads a page") << "page.html" << "text" << true;
    QTest::newRow("assistant reads a linked Word file") << "linked.docx" << "text" << true;
    QTest::newRow("page to PDF") << "page.html" << "pdf" << true;
    QTest::newRow("page to PDF, profile only") << "page.html" << "pdf" << false;
    QTest::newRow("assistant reads a page, profile only") << "page.html" << "text" << false;
}

void TestOfficeNetwork::noRequestArrives()
{
    QFETCH(QString, document);
    QFETCH(QString, use);
    QFETCH(bool, isolated);
    ConvertTools::setNetworkNamespaceAllowed(isolated);
    const int before = m_server.requestCount();
    QTemporaryDir out;
    const QString source = m_dir.filePath(document);
    QFuture<QString> done = QtConcurrent::run([&]() -> QString {
        if (use == QLatin1String("text"))
            return loadDocumentText(source, 10'000).value_or(QStringLiteral("<none>"));
        const std::optional<FileOpError> error
            = Converter::convertDocument(source, out.filePath("made.pdf"), ConvertTarget::pdf, nullptr);
        return error ? error->message : pdfText(out.filePath("made.pdf"));
    });
    QVERIFY(QTest::qWaitFor([&] { return done.isFinished(); }, 300'000));
    ConvertTools::setNetworkNamespaceAllowed(true);
    // Known fault, not yet mended: a page converted to PDF comes out without its text.
    QEXPECT_FAIL("page to PDF", "a page converted to PDF comes out without its text", Continue);
    QEXPECT_FAIL("page to PDF, profile only", "a page converted to PDF comes out without its text", Continue);
    QVERIFY2(done.result().contains(QStringLiteral("Hello")), qPrintable(done.result()));
    QCOMPARE(m_server.requestCount(), before);
}

QTEST_MAIN(TestOfficeNetwork)
#include "tst_officenetwork.moc"
