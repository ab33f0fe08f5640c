#pragma once

#include <QObject>
#include <QString>

// The assistant's chat-completions endpoint: where it is, which models answer text and
// images, the API key, how much of one file the assistant may read and whether it may read
// file contents at all. One shared instance serves the process; private instances (tests,
// the self test) keep their file elsewhere.
//
// The file is "config.json" in $XDG_DATA_HOME/Velto, one JSON object with exactly the six
// keys below, written pretty-printed with sorted keys; the reader takes any JSON object and
// gives each missing or wrongly typed key its default. It is read once, when the instance is
// made, and written whole after every assignment (also of an unchanged value). Mode 0600:
// the API key sits in it. The earlier product Quarn kept the same file in its own folder;
// it is carried over the first time Velto finds no file of its own.
//
// Used on the main thread. A save writes synchronously on the caller's thread (a few hundred
// bytes and two fsyncs).
class AISettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY baseURLChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString visionModel READ visionModel WRITE setVisionModel NOTIFY visionModelChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(qint64 maxCharsPerFile READ maxCharsPerFile WRITE setMaxCharsPerFile NOTIFY maxCharsPerFileChanged)
    Q_PROPERTY(bool allowReadingContents READ allowReadingContents WRITE setAllowReadingContents
                   NOTIFY allowReadingContentsChanged)

public:
    // The hosted DeepSeek API root, the same address as the DeepSeek provider preset.
    static QString defaultBaseURL();
    static QString defaultModel() { return QStringLiteral("deepseek-flash"); }
    static constexpr qint64 defaultMaxCharsPerFile = 12000;
    // A config.json larger than this is not one; it is treated as absent.
    static constexpr qint64 maxFileBytes = 1 << 20;

    // The process's settings, in Paths::dataFolder(), carried over from Paths::quarnDataFolder().
    static AISettings &shared();

    // A private instance whose "config.json" lives in `folder`; the earlier file is looked
    // for in `earlierFolder` (empty: none). Loads at once.
    AISettings(const QString &folder, const QString &earlierFolder, QObject *parent = nullptr);

    // Where the shared instance keeps its file. Creates the folder and carries the earlier
    // file over, as every load and save does.
    static QString filePath();
    // This instance's file, with the same side effects.
    QString configPath() const;

    QString baseURL() const { return m_baseURL; }
    QString model() const { return m_model; }
    QString visionModel() const { return m_visionModel; }
    QString apiKey() const { return m_apiKey; }
    qint64 maxCharsPerFile() const { return m_maxCharsPerFile; }
    bool allowReadingContents() const { return m_allowReadingContents; }

    // Each assignment writes the file and returns whether it was saved; lastSaveError()
    // says why not. The value is taken either way, so the running process uses it.
    bool setBaseURL(const QString &value);
    bool setModel(const QString &value);
    bool setVisionModel(const QString &value);
    bool setApiKey(const QString &value);
    bool setMaxCharsPerFile(qint64 value);
    bool setAllowReadingContents(bool value);

    // Writes the six settings. Does nothing (and succeeds) while the file is being loaded.
    bool save();
    // One sentence about the last failed save; empty after a save that worked.
    QString lastSaveError() const { return m_lastSaveError; }

    // The key requests use: VELTO_API_KEY when set to a non-empty value, taken as it stands
    // (a value of blanks counts as set); else the stored key with white space trimmed.
    QString effectiveAPIKey() const;
    // Whether the assistant can send requests: a key is set, or the endpoint is on this
    // computer and names a model.
    bool isConfigured() const;
    // The short model name for attribution lines: the last "/"-separated piece of the model
    // id, the whole id when it has none, "Your AI" when that is empty.
    QString modelDisplayName() const;

Q_SIGNALS:
    void baseURLChanged();
    void modelChanged();
    void visionModelChanged();
    void apiKeyChanged();
    void maxCharsPerFileChanged();
    void allowReadingContentsChanged();
    // A save failed; `sentence` says why. The settings window shows it.
    void saveFailed(const QString &sentence);

private:
    void load();
    template<typename T>
    bool assign(T &field, const T &value, void (AISettings::*changed)());

    QString m_folder;
    QString m_earlierFolder;
    QString m_baseURL;
    QString m_model;
    QString m_visionModel;
    QString m_apiKey;
    qint64 m_maxCharsPerFile = defaultMaxCharsPerFile;
    bool m_allowReadingContents = true;
    bool m_loading = false;
    QString m_lastSaveError;
};

// Whether `baseURL` points at a server on this computer: its host, after trimming and
// parsing, is "localhost", "127.0.0.1" or "::1" in any letter case. A name on the local
// network ("nas.local") is another machine and does not count.
bool isLocalEndpoint(const QString &baseURL);

// Whether `key` can go into a request header: it holds no control characters (a line break
// inside a key would start a header of its own).
bool isUsableAPIKey(const QString &key);
