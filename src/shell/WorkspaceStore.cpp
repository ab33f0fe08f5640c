/*
 * Holds the saved workspaces in memory and mirrors them to one setting. The setting is read once,
 * at construction; after that each change edits the list, writes everything back through persist()
 * and then emits changed(), so listeners find the setting up to date. Tabs, time and opening come
 * from the hooks, and what could not be read is carried along for the next write.
 */
#include "shell/WorkspaceStore.h"

#include "fileops/ActivityLog.h"
#include "platform/Settings.h"

#include <QJsonDocument>

WorkspaceStore &WorkspaceStore::shared()
{
    static WorkspaceStore *store = new WorkspaceStore(Settings::shared()); // lives for the process
    return *store;
}

WorkspaceStore::WorkspaceStore(Settings &settings, ActivityLog *log, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_log(log)
{
    // Runs before setHooks() can be called, so loading must not depend on a hook; it also emits
    // nothing.
    load();
}

void WorkspaceStore::load()
{
    const std::optional<QString> text = m_settings.string(key);
    if (!text)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Valid JSON that is not an array, such as a single object, is set aside whole too. The list
    // then starts empty and the setting stays untouched until the first persist().
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        m_unreadableText = *text;
        return;
    }
    for (const QJsonValue &element : document.array()) {
        if (std::optional<Workspace> workspace = Workspace::fromJson(element))
            m_all.append(*workspace);
        else
            m_unreadable.append(element);
    }
}

// The pointer leads into m_all and holds only until the list next changes. With duplicate ids the
// first one is found.
const Workspace *WorkspaceStore::find(const QUuid &id) const
{
    for (const Workspace &workspace : m_all) {
        if (workspace.id == id)
            return &workspace;
    }
    return nullptr;
}

const Workspace *WorkspaceStore::findByName(const QString &name) const
{
    const QString wanted = name.toLower();
    for (const Workspace &workspace : m_all) {
        if (workspace.name.toLower() == wanted)
            return &workspace;
    }
    return nullptr;
}

QStringList WorkspaceStore::unreadable() const
{
    QStringList texts;
    // The element is wrapped in an array to be serialised, then the brackets are cut off: 5
    // becomes "[5]", then "5]", then "5".
    for (const QJsonValue &element : m_unreadable)
        texts.append(QString::fromUtf8(QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    return texts;
}

QList<Workspace::Tab> WorkspaceStore::currentTabs() const
{
    // Without the hook the answer is an empty list, which makes save() beep and update() do
    // nothing.
    return m_hooks.captureTabs ? m_hooks.captureTabs() : QList<Workspace::Tab>();
}

QDateTime WorkspaceStore::now() const
{
    return m_hooks.now ? m_hooks.now() : QDateTime::currentDateTimeUtc();
}

void WorkspaceStore::save(const QString &name)
{
    const QList<Workspace::Tab> tabs = currentTabs();
    if (tabs.isEmpty()) {
        if (m_hooks.beep)
            m_hooks.beep();
        return;
    }
    if (const Workspace *found = findByName(name)) {
        // The const pointer becomes an index, the third element giving 2, because non-const access
        // may detach a shared list and move its elements; `found` is not used afterwards.
        Workspace &existing = m_all[int(found - m_all.constData())];
        existing.tabs = tabs;
        existing.saved = now();
    } else {
        m_all.append({QUuid::createUuid(), name, tabs, now()});
    }
    persist();
    const qsizetype count = tabs.size();
    ActivityLog &log = m_log ? *m_log : ActivityLog::shared();
    // The log shows the name as passed in, even when an existing workspace keeps another spelling.
    // The detail reads "1 tab" or "3 tabs".
    log.record(ActivityKind::workspace, QStringLiteral("Saved workspace “%1”").arg(name),
               QStringLiteral("%1 tab%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
    Q_EMIT changed();
}

void WorkspaceStore::update(const QUuid &id)
{
    // Captured before the lookup, so no pointer into m_all is held while that hook runs.
    const QList<Workspace::Tab> tabs = currentTabs();
    if (tabs.isEmpty())
        return;
    const Workspace *found = find(id);
    if (!found)
        return;
    Workspace &existing = m_all[int(found - m_all.constData())];
    existing.tabs = tabs;
    existing.saved = now();
    persist();
    Q_EMIT changed();
}

void WorkspaceStore::rename(const QUuid &id, const QString &name)
{
    const Workspace *found = find(id);
    // Trimming serves only this test. An unchanged name still writes and announces.
    if (!found || name.trimmed().isEmpty())
        return;
    m_all[int(found - m_all.constData())].name = name;
    persist();
    Q_EMIT changed();
}

void WorkspaceStore::open(const QUuid &id) const
{
    const Workspace *found = find(id);
    if (!found || !m_hooks.open)
        return;
    const Workspace copy = *found; // the hook may change the store
    m_hooks.open(copy);
}

void WorkspaceStore::remove(const QUuid &id)
{
    // removeIf returns how many it removed; zero means an unknown id, so nothing is written or
    // announced.
    if (!m_all.removeIf([&id](const Workspace &workspace) { return workspace.id == id; }))
        return;
    persist();
    Q_EMIT changed();
}

void WorkspaceStore::persist()
{
    // A value that was no array is kept aside before it is replaced, never over an earlier copy.
    if (!m_unreadableText.isEmpty()) {
        // Tries the plain key, then the key with 2, 3 and so on, until one is free or already
        // holds this same text, which avoids a second copy. Clearing the text afterwards makes
        // this happen once per load.
        QString aside = unreadableKey;
        for (int n = 2; m_settings.contains(aside) && m_settings.string(aside) != m_unreadableText; ++n)
            aside = unreadableKey + QString::number(n);
        m_settings.setString(aside, m_unreadableText);
        m_unreadableText.clear();
    }
    QJsonArray array;
    for (const Workspace &workspace : std::as_const(m_all))
        array.append(workspace.toJson());
    // Unreadable elements move to the end: a stored A, damaged, B is written back as A, B,
    // damaged.
    for (const QJsonValue &element : std::as_const(m_unreadable))
        array.append(element);
    m_settings.setJson(key, array);
}
