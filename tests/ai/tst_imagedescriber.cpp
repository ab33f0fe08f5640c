/*
 * Checks how an image becomes text, either through a vision model or through text recognition on
 * the machine. Each test puts replies into a local chat server, starts a description from a Setup,
 * waits for it to finish and compares both the resulting text and the requests the server
 * received. The image files are written once and shared, while the server and the hand-driven
 * timers are new for each test. Replies have to be queued before the description starts, because
 * the request goes out without further prompting.
 */
#include "ai/AISettings.h"
#include "ai/ImageDescriber.h"

#include "ChatServer.h"
#include "ManualChatTimers.h"
#include "ReadingFixtures.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ReadingFixtures;
using Setup = ImageDescription::Setup;

namespace {

// The sentence expected in brackets when a 500 reply makes the description fall back to text
// recognition.
const QString troubleText = QStringLiteral("The AI service is having trouble right now. Try again in a minute.");

// Runs the description to its end, ending each wait between attempts at once.
bool driveToEnd(ImageDescription &description, ManualChatTimers &timers)
{
    while (!description.isFinished()) {
        // The 60 seconds apply to each round, not to the whole run. Running out returns false, so
        // the caller's QVERIFY fails instead of the loop waiting forever.
        if (!QTest::qWaitFor([&] { return description.isFinished() || timers.running(ChatTimers::Purpose::RetryWait) > 0; },
                             60000))
            return false;
        // Also reached when the wait above ended because the description finished, in which case
        // no retry wait needs to be running.
        timers.fire(ChatTimers::Purpose::RetryWait);
    }
    return true;
}

} // namespace

class TestImageDescriber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void theVisionRequestCarriesASmallJpeg();
    void aQuestionReplacesThePrompt();
    void anAnswerWithoutTextIsEmpty();
    void aFailingModelFallsBackToRecognisedText();
    void aFailingModelAndNoTextSaysWhy();
    void withoutTheVisionPath_data();
    void withoutTheVisionPath();
    void theSettingsDecideThePath();
    void privateImagesAreRefusedUnread();
    void notAnImageOnTheVisionPath();
    void cancellingStopsWithoutAnAnswer();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // An empty model here is how tests reach text recognition with a setup that otherwise counts
    // as configured. The timers are the same object that driveToEnd fires; with different ones it
    // would not see the retry waits.
    Setup vision(const QString &model = QStringLiteral("vision-model")) const
    {
        Setup setup;
        setup.configured = true;
        setup.visionModel = model;
        setup.client.baseURL = m_server->baseURL();
        setup.client.model = model;
        setup.client.timers = m_timers;
        return setup;
    }
    std::unique_ptr<ImageDescription> describe(const QString &file, const std::optional<QString> &question, const Setup &setup)
    {
        // Absolute paths pass through unchanged, so a test can name a file outside the temporary
        // folder; a bare name is looked up among the images from initTestCase.
        return ImageDescription::describe(file.startsWith(QLatin1Char('/')) ? file : path(file), question, setup);
    }

    QTemporaryDir m_dir;
    // Replaced before every test and data row, so requestCount() starts at zero and replies left
    // over from one test cannot answer another.
    std::unique_ptr<ChatServer> m_server;
    std::shared_ptr<ManualChatTimers> m_timers;
};

void TestImageDescriber::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Far larger than what is sent, and in the ratio 4:3, so the size of the sent picture shows
    // both the scaling and the kept proportions.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    QVERIFY(writeImage(path(QStringLiteral("photo.jpg")), photo, "jpeg"));
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(writeImage(path(QStringLiteral("blank.png")), blank));
    QVERIFY(writeImage(path(QStringLiteral("screenshot.png")), selfTestTextImage(QStringLiteral("VELTO 12345"))));
    QVERIFY(write(path(QStringLiteral("fake.jpg")), "a text file named like a photo"));
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.ssh")));
    // QFile::copy fails if the target exists, so this needs a home folder without a shot.png from
    // an earlier run.
    QVERIFY(QFile::copy(path(QStringLiteral("screenshot.png")), QDir::homePath() + QStringLiteral("/.ssh/shot.png")));
    // The link's own name and folder look harmless; only its target lies in ~/.ssh. That makes it
    // a test of where a path leads, not of how it is spelled.
    QVERIFY(QFile::link(QDir::homePath() + QStringLiteral("/.ssh/shot.png"), path(QStringLiteral("holiday.png"))));
}

void TestImageDescriber::init()
{
    m_server = std::make_unique<ChatServer>();
    QVERIFY(m_server->isListening());
    m_timers = std::make_shared<ManualChatTimers>();
}

void TestImageDescriber::theVisionRequestCarriesASmallJpeg()
{
    // The blanks and the line break around the sentence must be gone from the result compared
    // below.
    m_server->enqueue(ChatServer::Reply::text(QStringLiteral("  A blue square.\n ")));
    auto description = describe(QStringLiteral("photo.jpg"), std::nullopt, vision());
    // The spy is attached after describe() has returned, so this test relies on finished not being
    // emitted from within that call.
    QSignalSpy finished(description.get(), &ImageDescription::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.first().first().toString(), QStringLiteral("A blue square."));

    QCOMPARE(m_server->requestCount(), 1);
    const QJsonObject body = m_server->lastRequest().json();
    QCOMPARE(body.value("model").toString(), QStringLiteral("vision-model"));
    QCOMPARE(body.value("max_tokens").toInt(), 700);
    QCOMPARE(body.value("temperature").toDouble(), 0.2);
    QVERIFY(!body.contains("tools"));
    const QJsonArray messages = body.value("messages").toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", "You describe images concisely and accurately."}}));
    QCOMPARE(messages[1].toObject().value("role").toString(), QStringLiteral("user"));
    // The user message is a list of parts, not a plain string: first the text, then the picture.
    const QJsonArray content = messages[1].toObject().value("content").toArray();
    QCOMPARE(content.size(), 2);
    QCOMPARE(content[0].toObject(), (QJsonObject{{"type", "text"}, {"text", ImageDescription::defaultPrompt()}}));
    QCOMPARE(content[1].toObject().value("type").toString(), QStringLiteral("image_url"));
    const QJsonObject imageURL = content[1].toObject().value("image_url").toObject();
    QCOMPARE(imageURL.keys(), QStringList{QStringLiteral("url")});
    const QString url = imageURL.value("url").toString();
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    QVERIFY(url.startsWith(prefix));
    // Base64 is often wrapped into lines; inside a data URL it has to be one unbroken run.
    QVERIFY(!url.contains(QLatin1Char('\n')));
    // By default Qt skips characters that are not Base64. With this option they make the decoding
    // fail, so a damaged payload is noticed.
    const auto decoded = QByteArray::fromBase64Encoding(url.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    // The longer side goes from 4000 to 1024, a factor of 3.90625, and 3000 / 3.90625 gives 768.
    QCOMPARE(QImage::fromData(*decoded, "jpeg").size(), QSize(1024, 768));
}

void TestImageDescriber::aQuestionReplacesThePrompt()
{
    // The second question is an optional that holds an empty string. It still counts as a
    // question, so the empty text is sent and not the default prompt, which is for std::nullopt.
    for (const QString &question : {QStringLiteral("What colour is it?"), QString()}) {
        m_server->enqueue(ChatServer::Reply::text(QStringLiteral("Blue.")));
        auto description = describe(QStringLiteral("photo.jpg"), question, vision());
        QTRY_VERIFY_WITH_TIMEOUT(description->isFinished(), 30000);
        const QJsonArray messages = m_server->lastRequest().messages();
        QCOMPARE(messages[0].toObject().value("content").toString(), QStringLiteral("You describe images concisely and accurately."));
        QCOMPARE(messages[1].toObject().value("content").toArray()[0].toObject().value("text").toString(), question);
    }
}

void TestImageDescriber::anAnswerWithoutTextIsEmpty()
{
    // A successful reply whose content is JSON null ends as an empty description, not as a failure
    // or a fallback to recognised text.
    m_server->enqueue(ChatServer::Reply::message(QJsonObject{{"role", "assistant"}, {"content", QJsonValue::Null}}));
    auto description = describe(QStringLiteral("photo.jpg"), std::nullopt, vision());
    QTRY_VERIFY_WITH_TIMEOUT(description->isFinished(), 30000);
    QCOMPARE(description->result(), QString());
}

void TestImageDescriber::aFailingModelFallsBackToRecognisedText()
{
    // One reply for the first attempt and one for each of two retries. driveToEnd ends the waits
    // between them, and the count of 3 below shows that the attempts stop there.
    for (int i = 0; i < 3; ++i)
        m_server->enqueue(ChatServer::Reply::error(500, QStringLiteral("vision is not supported")));
    auto description = describe(QStringLiteral("screenshot.png"), std::nullopt, vision());
    QVERIFY(driveToEnd(*description, *m_timers));
    QCOMPARE(m_server->requestCount(), 3);
    QCOMPARE(description->result(), QStringLiteral("Vision model unavailable (%1). Visible text (text recognition):\nVELTO 12345")
                                         .arg(troubleText));
}

void TestImageDescriber::aFailingModelAndNoTextSaysWhy()
{
    // The picture is blank, so recognition has nothing to offer and the result gives the reason
    // instead, with the server's own message at its end.
    m_server->enqueue(ChatServer::Reply::error(400, QStringLiteral("image input is not supported by this model")));
    auto description = describe(QStringLiteral("blank.png"), std::nullopt, vision());
    QVERIFY(driveToEnd(*description, *m_timers));
    QCOMPARE(description->result(),
             QStringLiteral("Image description failed: The AI couldn't handle that request: image input is not supported by this model"));
}

void TestImageDescriber::withoutTheVisionPath_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("visionModel");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    const QString noModel = QStringLiteral("No vision model is set, and text recognition found no readable text in this image.");
    const QString notSetUp = QStringLiteral("AI isn't set up, and text recognition found no readable text in this image.");
    QTest::newRow("no vision model, text") << true << "" << "screenshot.png" << "Visible text (text recognition):\nVELTO 12345";
    QTest::newRow("no vision model, no text") << true << "" << "blank.png" << noModel;
    QTest::newRow("not set up, text") << false << "vision-model" << "screenshot.png" << "Visible text (text recognition):\nVELTO 12345";
    QTest::newRow("not set up, no text") << false << "vision-model" << "blank.png" << notSetUp;
    // Without the vision path, a file that cannot be decoded gets the same answer as an image
    // without text.
    QTest::newRow("not set up, not an image") << false << "vision-model" << "fake.jpg" << notSetUp;
    // When both the setup and the model are missing, the text about the model wins.
    QTest::newRow("nothing set, not an image") << false << "" << "fake.jpg" << noModel;
}

void TestImageDescriber::withoutTheVisionPath()
{
    QFETCH(bool, configured);
    QFETCH(QString, visionModel);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    Setup setup = vision(visionModel);
    setup.configured = configured;
    auto description = describe(file, std::nullopt, setup);
    QTRY_VERIFY_WITH_TIMEOUT(description->isFinished(), 30000);
    QCOMPARE(description->result(), expected);
    // The server is reachable in every row, so a count of zero shows that the request was held
    // back by choice.
    QCOMPARE(m_server->requestCount(), 0);
}

void TestImageDescriber::theSettingsDecideThePath()
{
    QTemporaryDir folder;
    AISettings settings(folder.path(), {});
    settings.setBaseURL(m_server->baseURL());
    settings.setModel(QStringLiteral("text-model"));
    settings.setVisionModel(QStringLiteral("   ")); // blanks are no model
    Setup setup = Setup::fromSettings(settings);
    QVERIFY(setup.configured);
    QCOMPARE(setup.visionModel, QString());
    auto description = describe(QStringLiteral("blank.png"), std::nullopt, setup);
    QTRY_VERIFY_WITH_TIMEOUT(description->isFinished(), 30000);
    QCOMPARE(description->result(), QStringLiteral("No vision model is set, and text recognition found no readable text in this image."));

    settings.setVisionModel(QStringLiteral("vision-model"));
    m_server->enqueue(ChatServer::Reply::text(QStringLiteral("A white page.")));
    // The model changed after the first Setup was made, so a new one is built from the settings.
    // The request must then name the vision model, not the text model set above.
    description = describe(QStringLiteral("blank.png"), std::nullopt, Setup::fromSettings(settings));
    QTRY_VERIFY_WITH_TIMEOUT(description->isFinished(), 30000);
    QCOMPARE(description->result(), QStringLiteral("A white page."));
    QCOMPARE(m_server->lastRequest().json().value("model").toString(), QStringLiteral("vision-model"));
}

void TestImageDescriber::privateImagesAreRefusedUnread()
{
    // The first path is refused for the folder it names, though this test creates no such file.
    // The second is refused for the folder its link leads to.
    for (const QString &file : {QStringLiteral("/home/test/.ssh/id_rsa.png"), QStringLiteral("holiday.png")}) {
        auto description = describe(file, std::nullopt, vision());
        QTRY_VERIFY_WITH_TIMEOUT(description->isFinished(), 30000);
        QCOMPARE(description->result(), QStringLiteral("refused: This image is inside a private or credential folder."));
    }
    QCOMPARE(m_server->requestCount(), 0);
}

void TestImageDescriber::notAnImageOnTheVisionPath()
{
    auto description = describe(QStringLiteral("fake.jpg"), std::nullopt, vision());
    QTRY_VERIFY_WITH_TIMEOUT(description->isFinished(), 30000);
    // Here the file has to be decoded before anything can be sent, so the failure is reported as
    // such, unlike the rows without the vision path.
    QCOMPARE(description->result(), QStringLiteral("Could not decode the image."));
    QCOMPARE(m_server->requestCount(), 0);
}

void TestImageDescriber::cancellingStopsWithoutAnAnswer()
{
    m_server->enqueue(ChatServer::Reply::hang());
    auto description = describe(QStringLiteral("photo.jpg"), std::nullopt, vision());
    QSignalSpy finished(description.get(), &ImageDescription::finished);
    // The server holds its reply back, so once the request has arrived the description is sure to
    // be cancelled in the middle of waiting.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 1, 30000);
    description->cancel();
    // Gives a finished signal that was already queued the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QVERIFY(!description->isFinished());

    // Destroyed while the picture is being read: nothing is left behind to call back.
    description = describe(QStringLiteral("screenshot.png"), std::nullopt, vision(QString()));
    // The empty model sends this one to text recognition. It is destroyed before control returns
    // to the event loop, so its answer cannot have been delivered yet.
    description.reset();
    // The reading ends on its worker and its answer arrives with no one to take it.
    waitForPendingWork();
}

QTEST_MAIN(TestImageDescriber)
#include "tst_imagedescriber.moc"
