/*
 * Holds the AI settings in memory and mirrors them in config.json inside a private folder.
 * Construction reads the file once; after that each setter goes through assign(), which updates
 * the field, signals a change and writes the whole object back. Loading and saving both get the
 * path from configPath(), which first prepares the folder and may move an earlier product's file
 * into place. The remaining functions derive answers from the stored values, such as which key
 * applies and whether the endpoint is on this computer.
 */
#include "ai/AISettings.h"

#include "core/DebugTrace.h"
#include "platform/FileCopier.h"
#include "platform/FileNames.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString fileName = QStringLiteral("config.json");

// Moves the earlier product's file into place when Velto has none yet. Only a regular file
// of the user's own is taken; whatever fails leaves the earlier file where it was.
void carryOverEarlierFile(const QString &path, const QString &earlierFolder)
{
    if (earlierFolder.isEmpty())
        return;
    // lstat does not follow links, so even a dangling symlink at the path counts as present and
    // stops the move. An error other than ENOENT leaves it unknown whether a file is there, so
    // nothing is moved then either.
    struct stat st {};
    if (::lstat(FileNames::toKernel(path).constData(), &st) == 0 || errno != ENOENT)
        return;
    const QString earlier = earlierFolder + QLatin1Char('/') + fileName;
    if (::lstat(FileNames::toKernel(earlier).constData(), &st) != 0)
        return;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        debugTrace(QStringLiteral("AI settings: the earlier config.json is not a file of the user's own; not carried over"));
        return;
    }
    // Never replaces a file that appeared meanwhile; across file systems it copies, then
    // removes the original only once the copy is whole.
    const SystemError moved = FileCopier::moveItem(earlier, path);
    if (moved.failed()) {
        debugTrace(QStringLiteral("AI settings: earlier config.json not carried over: %1").arg(moved.message));
        return;
    }
    // A moved file can bring along the wider permissions it had before, and it holds the API key,
    // so its access is narrowed once it is in place.
    const OwnFileOpen carried = openOwnFile(path, O_RDONLY);
    if (carried.isOpen())
        makeOwnFilePrivate(carried.fd.get());
}

// Runs on each configPath() call, so merely asking for the path can create the folder and move a
// file. The folder has to come first, as the move needs somewhere to land.
QString prepare(const QString &folder, const QString &earlierFolder)
{
    Paths::ensurePrivateFolder(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    carryOverEarlierFile(path, earlierFolder);
    return path;
}

// The fallback covers a missing key or a value of another type. An empty string in the file is
// still a string and is kept, so "baseURL": "" does not bring back the default.
QString stringOr(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// An integer number: JSON has one number type, so 12000 and 12000.0 both count; 12000.5,
// true and "12000" do not.
qint64 integerOr(const QJsonObject &object, const QString &key, qint64 fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0; // 2^53: every integer below is exact
    // The size limit also protects the cast below: 1e300 is finite and whole, but converting it to
    // qint64 would be undefined behaviour.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > exactLimit)
        return fallback;
    return qint64(number);
}

} // namespace

QString AISettings::defaultBaseURL() { return QStringLiteral("https://api.deepseek.com"); }

AISettings &AISettings::shared()
{
    static AISettings settings(Paths::dataFolder(), Paths::quarnDataFolder());
    return settings;
}

AISettings::AISettings(const QString &folder, const QString &earlierFolder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_earlierFolder(earlierFolder)
    , m_baseURL(defaultBaseURL())
    , m_model(defaultModel())
{
    // Needs both folder members set, since load() builds the path from them.
    load();
}

QString AISettings::filePath() { return shared().configPath(); }

QString AISettings::configPath() const { return prepare(m_folder, m_earlierFolder); }

void AISettings::load()
{
    // While this is set, save() reports success without writing. The fields are assigned directly
    // here, so loading emits no change signals.
    m_loading = true;
    const OwnFileRead read = readOwnFile(configPath(), maxFileBytes);
    if (!read.problem.isEmpty())
        debugTrace(QStringLiteral("AI settings: %1 Using the defaults.").arg(read.problem));
    // Anything but a JSON object reads as an empty one: every setting takes its default.
    const QJsonObject object = read.contents ? QJsonDocument::fromJson(*read.contents).object() : QJsonObject();
    m_baseURL = stringOr(object, QStringLiteral("baseURL"), defaultBaseURL());
    m_model = stringOr(object, QStringLiteral("model"), defaultModel());
    m_visionModel = stringOr(object, QStringLiteral("visionModel"), QString());
    m_apiKey = stringOr(object, QStringLiteral("apiKey"), QString());
    m_maxCharsPerFile = integerOr(object, QStringLiteral("maxCharsPerFile"), defaultMaxCharsPerFile);
    const QJsonValue allow = object.value(QStringLiteral("allowReadingContents"));
    // A missing or non-boolean value means reading contents is allowed.
    m_allowReadingContents = allow.isBool() ? allow.toBool() : true;
    m_loading = false;
}

bool AISettings::save()
{
    if (m_loading)
        return true;
    QJsonObject object; // QJsonObject keeps its keys sorted, so the file's order is fixed
    object.insert(QStringLiteral("baseURL"), m_baseURL);
    object.insert(QStringLiteral("model"), m_model);
    object.insert(QStringLiteral("visionModel"), m_visionModel);
    object.insert(QStringLiteral("apiKey"), m_apiKey);
    object.insert(QStringLiteral("maxCharsPerFile"), m_maxCharsPerFile);
    object.insert(QStringLiteral("allowReadingContents"), m_allowReadingContents);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

    // A new UUID for each save keeps two saves from sharing a temporary name.
    const QString temporary = QStringLiteral(".config-%1.tmp").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const SystemError error = replaceOwnFile(configPath(), bytes, temporary);
    // After a failed write the fields keep their new values in memory, so memory and file differ
    // until a later save succeeds. The error text stays until then too.
    if (error.failed()) {
        m_lastSaveError = QStringLiteral("The AI settings weren't saved. %1").arg(error.message);
        debugTrace(QStringLiteral("AI settings: %1").arg(m_lastSaveError));
        Q_EMIT saveFailed(m_lastSaveError);
        return false;
    }
    m_lastSaveError.clear();
    return true;
}

// The field changes before the signal, so a slot reading the setting sees the new value. The
// signal comes before the write, so it does not mean the value is on disk; the returned bool tells
// that. Setting 12000 over 12000 emits nothing but still saves, which lets a caller retry after a
// failure.
template<typename T>
bool AISettings::assign(T &field, const T &value, void (AISettings::*changed)())
{
    const bool differs = field != value;
    field = value;
    if (differs)
        Q_EMIT(this->*changed)();
    return save();
}

bool AISettings::setBaseURL(const QString &value) { return assign(m_baseURL, value, &AISettings::baseURLChanged); }
bool AISettings::setModel(const QString &value) { return assign(m_model, value, &AISettings::modelChanged); }
bool AISettings::setVisionModel(const QString &value)
{
    return assign(m_visionModel, value, &AISettings::visionModelChanged);
}
bool AISettings::setApiKey(const QString &value) { return assign(m_apiKey, value, &AISettings::apiKeyChanged); }
bool AISettings::setMaxCharsPerFile(qint64 value)
{
    return assign(m_maxCharsPerFile, value, &AISettings::maxCharsPerFileChanged);
}
bool AISettings::setAllowReadingContents(bool value)
{
    return assign(m_allowReadingContents, value, &AISettings::allowReadingContentsChanged);
}

// The environment variable wins over the stored key and is never copied into m_apiKey, so save()
// does not write it to the file.
QString AISettings::effectiveAPIKey() const
{
    const QString environment = qEnvironmentVariable("VELTO_API_KEY");
    if (!environment.isEmpty())
        return environment;
    return m_apiKey.trimmed();
}

bool AISettings::isConfigured() const
{
    if (!effectiveAPIKey().isEmpty())
        return true;
    // Without a key, only a server on this computer will do, and it needs a model name.
    return isLocalEndpoint(m_baseURL) && !m_model.trimmed().isEmpty();
}

QString AISettings::modelDisplayName() const
{
    // Keeps the part after the last slash: "org/model" shows as "model".
    const QStringList pieces = m_model.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? m_model : pieces.last();
    return name.isEmpty() ? QStringLiteral("Your AI") : name;
}

bool isLocalEndpoint(const QString &baseURL)
{
    const QUrl url(baseURL.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString host = url.host().toLower(); // an IPv6 address comes without its brackets
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

// Rejects control characters such as a line break pasted into the middle of a key, which trimming
// the ends would leave. An empty key passes.
bool isUsableAPIKey(const QString &key)
{
    for (const QChar c : key) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
