#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The user defaults: ~/.config/Velto/Velto.conf through QSettings, with typed reads
// that fall back to the caller's default when a value is absent or of the wrong type.
// Lists and dictionaries are stored as JSON text. Launch options given on the command
// line as "-Key value" win over stored values for this run and are never written.
// The file is looked at before QSettings opens it: anything but a regular file of the user's
// own (a link, a FIFO that would block the start, another user's file) or one past
// maxFileBytes is left alone, and
// the store lives in memory for this run, starting from the defaults (problem() says why).
// Thread-safe: every call takes the instance's lock.
class Settings
{
public:
    // The process-wide defaults (the user's Velto.conf).
    static Settings &shared();

    // A larger file is left alone like a link or a FIFO: read whole at start, it would hold
    // the start for seconds.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // A private store in `file`, for tests and the self test.
    explicit Settings(const QString &file);

    // Why the file was left alone (one sentence), empty when it is used or was absent.
    QString problem() const { return m_problem; }
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // "-Key value" pairs of `arguments` (the program name first, as in argv).
    // Replaces the launch options of this instance; nothing is written to disk.
    void setLaunchOptions(const QStringList &arguments);
    static QHash<QString, QString> parseLaunchOptions(const QStringList &arguments);

    bool contains(const QString &key) const;
    // The value as text when one is present (launch option or stored), else nothing.
    std::optional<QString> string(const QString &key) const;

    QString stringValue(const QString &key, const QString &fallback = {}) const;
    bool boolValue(const QString &key, bool fallback) const;
    qint64 intValue(const QString &key, qint64 fallback) const;
    double doubleValue(const QString &key, double fallback) const;
    // JSON text holding an array of strings; anything else reads as `fallback`.
    QStringList stringList(const QString &key, const QStringList &fallback = {}) const;
    std::optional<QJsonArray> jsonArray(const QString &key) const;
    std::optional<QJsonObject> jsonObject(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void setJson(const QString &key, const QJsonArray &value);
    void setJson(const QString &key, const QJsonObject &value);
    // Stores the value as it is, of any type (copying another program's settings).
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Every stored key (launch options are not stored and not listed).
    QStringList storedKeys() const;
    void sync();

private:
    std::optional<QVariant> raw(const QString &key) const;
    void store(const QString &key, const QVariant &value);

    mutable QMutex m_lock;
    std::unique_ptr<QSettings> m_store; // null when the file was refused
    QVariantHash m_memory;              // the values of this run when m_store is null
    QString m_problem;
    QHash<QString, QString> m_launchOptions;
};
