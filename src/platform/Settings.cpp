/*
 * Keeps settings in layers: reads look at the launch options first, then at the INI file or, when
 * that was refused, at a hash in memory. The typed reads go through one locked lookup and convert
 * its result afterwards, and the typed writes end in one locked store. Launch options stay apart
 * from stored values, so writing or removing a key doesn't change what a launch option of that
 * name returns.
 */
#include "platform/Settings.h"

#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QJsonDocument>

Settings &Settings::shared()
{
    // Built on first use; C++ makes that initialization safe when several threads arrive together.
    static Settings instance(Paths::settingsFile());
    return instance;
}

Settings::Settings(const QString &file)
{
    // QSettings would open a FIFO and wait for a writer, would save through a link, and
    // reads the whole file however large.
    const OwnFileCheck check = checkOwnFile(file, maxFileBytes);
    if (check.problem.isEmpty())
        m_store = std::make_unique<QSettings>(file, QSettings::IniFormat);
    else
        m_problem = check.problem + QStringLiteral(" The settings start from their defaults and are kept for this run only.");
}

Settings::~Settings() = default;

// For "velto --x -Theme dark -Depth -1" this gives Theme=dark and Depth=-1. The word after a key
// is taken as its value without a look at it, so negative numbers work. Words starting with "--"
// and a lone "-" are skipped, a key at the very end has no value and is ignored, and a repeated
// key keeps its last value.
QHash<QString, QString> Settings::parseLaunchOptions(const QStringList &arguments)
{
    QHash<QString, QString> options;
    // arguments[0] is the program; "-Key value" pairs follow in any position.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.size() < 2 || arg.at(0) != QLatin1Char('-') || arg.at(1) == QLatin1Char('-'))
            continue;
        options.insert(arg.mid(1), arguments.at(i + 1));
        ++i;
    }
    return options;
}

void Settings::setLaunchOptions(const QStringList &arguments)
{
    QMutexLocker lock(&m_lock);
    m_launchOptions = parseLaunchOptions(arguments);
}

// Takes the lock itself, and the mutex isn't recursive, so a caller must not hold it already. The
// value is returned as a copy, usable after the lock is released.
std::optional<QVariant> Settings::raw(const QString &key) const
{
    QMutexLocker lock(&m_lock);
    const auto option = m_launchOptions.constFind(key);
    if (option != m_launchOptions.constEnd())
        return QVariant(*option);
    if (!m_store) {
        const auto stored = m_memory.constFind(key);
        return stored == m_memory.constEnd() ? std::nullopt : std::optional<QVariant>(*stored);
    }
    if (!m_store->contains(key))
        return std::nullopt;
    return m_store->value(key);
}

void Settings::store(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_lock);
    if (m_store)
        m_store->setValue(key, value);
    else
        m_memory.insert(key, value);
}

bool Settings::contains(const QString &key) const
{
    return raw(key).has_value();
}

std::optional<QString> Settings::string(const QString &key) const
{
    const auto value = raw(key);
    // QSettings reads an unquoted INI value with commas as a list. That counts as having no text,
    // since a list of several items would convert to an empty string.
    if (!value || !value->canConvert<QString>() || value->typeId() == QMetaType::QStringList)
        return std::nullopt;
    return value->toString();
}

QString Settings::stringValue(const QString &key, const QString &fallback) const
{
    return string(key).value_or(fallback);
}

bool Settings::boolValue(const QString &key, bool fallback) const
{
    const auto value = raw(key);
    if (!value)
        return fallback;
    // A value set in this run may still be a bool, while one from the file or the command line is
    // text. Text outside the words below, such as "on", gives the fallback.
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    const QString text = value->toString().trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return fallback;
}

qint64 Settings::intValue(const QString &key, qint64 fallback) const
{
    const auto value = raw(key);
    if (!value)
        return fallback;
    bool ok = false;
    // Going through text treats numbers and strings alike. The whole text must be an integer in
    // range: "12" is read, "3.5" and "12px" give the fallback.
    const qint64 number = value->toString().trimmed().toLongLong(&ok);
    return ok ? number : fallback;
}

double Settings::doubleValue(const QString &key, double fallback) const
{
    const auto value = raw(key);
    if (!value)
        return fallback;
    bool ok = false;
    // QString parses in the C locale whatever the user's is: "0.5" is read, "0,5" gives the
    // fallback.
    const double number = value->toString().trimmed().toDouble(&ok);
    return ok ? number : fallback;
}

static std::optional<QJsonDocument> jsonDocument(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

QStringList Settings::stringList(const QString &key, const QStringList &fallback) const
{
    const auto array = jsonArray(key);
    if (!array)
        return fallback;
    QStringList list;
    list.reserve(array->size());
    for (const QJsonValue &element : *array) {
        // One element of another type rejects the whole list: ["a", 1] gives the fallback, not
        // "a". A stored [] is a valid empty list and doesn't.
        if (!element.isString())
            return fallback;
        list.append(element.toString());
    }
    return list;
}

std::optional<QJsonArray> Settings::jsonArray(const QString &key) const
{
    const auto doc = jsonDocument(string(key));
    if (!doc || !doc->isArray())
        return std::nullopt;
    return doc->array();
}

std::optional<QJsonObject> Settings::jsonObject(const QString &key) const
{
    const auto doc = jsonDocument(string(key));
    if (!doc || !doc->isObject())
        return std::nullopt;
    return doc->object();
}

void Settings::setString(const QString &key, const QString &value) { store(key, value); }
void Settings::setBool(const QString &key, bool value) { store(key, value); }
void Settings::setInt(const QString &key, qint64 value) { store(key, value); }
void Settings::setDouble(const QString &key, double value) { store(key, value); }

void Settings::setStringList(const QString &key, const QStringList &value)
{
    setJson(key, QJsonArray::fromStringList(value));
}

void Settings::setJson(const QString &key, const QJsonArray &value)
{
    // Kept as compact JSON text, the same form a launch option can give, so jsonArray reads both
    // alike.
    store(key, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
}

void Settings::setJson(const QString &key, const QJsonObject &value)
{
    store(key, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
}

void Settings::setValue(const QString &key, const QVariant &value) { store(key, value); }

void Settings::remove(const QString &key)
{
    QMutexLocker lock(&m_lock);
    if (m_store)
        m_store->remove(key);
    else
        m_memory.remove(key);
}

QStringList Settings::storedKeys() const
{
    QMutexLocker lock(&m_lock);
    if (!m_store) {
        QStringList keys = m_memory.keys();
        // A hash has no useful order; sorting makes the list the same each time.
        keys.sort();
        return keys;
    }
    return m_store->allKeys();
}

void Settings::sync()
{
    QMutexLocker lock(&m_lock);
    // In memory mode there is nothing to write out.
    if (m_store)
        m_store->sync();
}
