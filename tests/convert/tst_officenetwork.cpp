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
#include <QtConcurrentRun>

#include <atomic>
#include <map>
#include <memory>

using namespace ConvertFixtures;

namespace {

// The cases of noRequestArrives; isolated false: the profile's settings alone.
struct OfficeRow
{
    const char *name;
    const char *document;
    const char *use;
    bool isolated;
};
const OfficeRow officeRows[] = {
    {"assistant reads a page", "page.html", "text", true},
    {"assistant reads a linked Word file", "linked.docx", "text", true},
    {"page to PDF", "page.html", "pdf", true},
    {"page to PDF, profile only", "page.html", "pdf", false},
    {"assistant reads a page, profile only", "page.html", "text", false},
};

// One LibreOffice run with a server of its own, which its documents name: the runs go at
// once (LibreOffice starts slowly), and a request still tells which run made it.
struct OfficeCase
{
    ChatServer server;
    QTemporaryDir dir;
    QFuture<QString> done;
    bool started = false;

    QString imageAddress() const { return QStringLiteral("http://127.0.0.1:%1/pic.png").arg(server.port()); }
    bool writeDocuments()
    {
        writeFile(dir.filePath("page.html"),
                  "<html><body><p>Hello page</p><img src=\"" + imageAddress().toUtf8() + "\"></body></html>");
        // A Word file whose picture is linked to the server, not embedded.
        const QByteArray linked
            = "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" style=\"width:10pt;height:10pt\">"
              "<v:imagedata src=\"" + imageAddress().toUtf8() + "\"/></v:shape></w:pict></w:r></w:p>";
        return makeDocx(dir.filePath("linked.docx"), QStringLiteral("Hello word"), linked);
    }
};

} // namespace

class TestOfficeNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void plainLibreOfficeWouldFetch();
    void noRequestArrives_data();
    void noRequestArrives();

private:
    // Starts the cases of rows whose `isolated` is that; the namespace switch is global, so
    // the two kinds run one after the other.
    void startRows(bool isolated);
    bool rowsFinished(bool isolated) const;

    OfficeCase m_plain;
    std::atomic<bool> m_plainAsked{false};
    std::map<QString, std::unique_ptr<OfficeCase>> m_cases;
};

void TestOfficeNetwork::initTestCase()
{
    if (ConvertTools::officePath().isEmpty())
        QSKIP("LibreOffice is not installed");
    QVERIFY(m_plain.server.isListening());
    QVERIFY(m_plain.writeDocuments());
    for (const OfficeRow &row : officeRows) {
        auto made = std::make_unique<OfficeCase>();
        QVERIFY(made->server.isListening());
        QVERIFY(made->writeDocuments());
        m_cases[QString::fromUtf8(row.name)] = std::move(made);
    }

    // The fixture is a real trap: LibreOffice run plainly asks the server for the image. It is
    // stopped, with its helpers, once the request has come (it may wait long for the picture).
    QTemporaryDir *work = &m_plain.dir;
    ProcessRequest request;
    request.program = ConvertTools::officePath();
    request.arguments = {"--headless", "--norestore", "-env:UserInstallation=file://" + work->filePath("profile"),
                         "--convert-to", "txt:Text (encoded):UTF8", "--outdir", work->filePath("out"),
                         work->filePath("page.html")};
    request.timeoutMs = 240'000;
    request.isCancelled = [this] { return m_plainAsked.load(); };
    connect(&m_plain.server, &ChatServer::requestReceived, this, [this] { m_plainAsked = true; });
    m_plain.done = QtConcurrent::run([request] {
        runProcess(request);
        return QString();
    });
    m_plain.started = true;
    startRows(true);
}

void TestOfficeNetwork::cleanupTestCase()
{
    m_plainAsked = true;
    if (m_plain.started)
        QTest::qWaitFor([&] { return m_plain.done.isFinished(); }, 60'000);
    for (auto &[name, officeCase] : m_cases) {
        if (officeCase->started)
            QTest::qWaitFor([&] { return officeCase->done.isFinished(); }, 300'000);
    }
    ConvertTools::setNetworkNamespaceAllowed(true);
}

void TestOfficeNetwork::startRows(bool isolated)
{
    ConvertTools::setNetworkNamespaceAllowed(isolated);
    for (const OfficeRow &row : officeRows) {
        if (row.isolated != isolated)
            continue;
        OfficeCase &officeCase = *m_cases.at(QString::fromUtf8(row.name));
        const QString source = officeCase.dir.filePath(QString::fromUtf8(row.document));
        const QString made = officeCase.dir.filePath("made.pdf");
        const bool text = qstrcmp(row.use, "text") == 0;
        officeCase.done = QtConcurrent::run([source, made, text]() -> QString {
            if (text)
                return loadDocumentText(source, 10'000).value_or(QStringLiteral("<none>"));
            const std::optional<FileOpError> error = Converter::convertDocument(source, made, ConvertTarget::pdf, nullptr);
            return error ? error->message : pdfText(made);
        });
        officeCase.started = true;
    }
}

bool TestOfficeNetwork::rowsFinished(bool isolated) const
{
    for (const OfficeRow &row : officeRows) {
        const OfficeCase &officeCase = *m_cases.at(QString::fromUtf8(row.name));
        if (row.isolated == isolated && !(officeCase.started && officeCase.done.isFinished()))
            return false;
    }
    return true;
}

void TestOfficeNetwork::plainLibreOfficeWouldFetch()
{
    QTest::qWaitFor([&] { return m_plain.server.requestCount() > 0 || m_plain.done.isFinished(); }, 250'000);
    m_plainAsked = true;
    QVERIFY(QTest::qWaitFor([&] { return m_plain.done.isFinished(); }, 30'000));
    QVERIFY(m_plain.server.requestCount() > 0);
}

void TestOfficeNetwork::noRequestArrives_data()
{
    QTest::addColumn<bool>("isolated");
    for (const OfficeRow &row : officeRows)
        QTest::newRow(row.name) << row.isolated;
}

void TestOfficeNetwork::noRequestArrives()
{
    QFETCH(bool, isolated);
    OfficeCase &officeCase = *m_cases.at(QString::fromUtf8(QTest::currentDataTag()));
    if (!officeCase.started) {
        // The profile-only runs start once the isolated ones are done with the switch.
        QVERIFY(QTest::qWaitFor([&] { return rowsFinished(true); }, 300'000));
        startRows(isolated);
    }
    QVERIFY(QTest::qWaitFor([&] { return officeCase.done.isFinished(); }, 300'000));
    if (rowsFinished(false))
        ConvertTools::setNetworkNamespaceAllowed(true);
    // Known fault, not yet mended: a page converted to PDF comes out without its text.
    QEXPECT_FAIL("page to PDF", "a page converted to PDF comes out without its text", Continue);
    QEXPECT_FAIL("page to PDF, profile only", "a page converted to PDF comes out without its text", Continue);
    QVERIFY2(officeCase.done.result().contains(QStringLiteral("Hello")), qPrintable(officeCase.done.result()));
    QCOMPARE(officeCase.server.requestCount(), 0);
}

QTEST_MAIN(TestOfficeNetwork)
#include "tst_officenetwork.moc"
