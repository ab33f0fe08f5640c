// Moving a pane to a folder or a result list.
#include "browser/BrowserState.h"

void BrowserState::cancelSearch()
{
    if (m_searchingTitle)
        setSearchingTitle(std::nullopt);
}

void BrowserState::goTo(const QString &folder, const std::optional<QString> &selecting)
{
    cancelSearch();
    const QString target = standardizedPath(folder);
    if (m_location.isFolder() && m_location.folderPath() == target) {
        setRemote(nullptr);
        setMailAccount(std::nullopt);
        if (selecting)
            reload(selecting, false);
        return;
    }
    QList<Location> back = m_back;
    back.append(m_location);
    setBack(back);
    setForward({});
    setMailAccount(std::nullopt);
    setLocation(Location::folder(target));
    setSelection({});
    m_wantSelect = selecting ? std::optional<QString>(standardizedPath(*selecting)) : std::nullopt;
    setFilter(QString());
    setRemote(nullptr);
    resetColumnsAndTree();
    reload(selecting, false);
}

void BrowserState::showResults(const QString &title, const QStringList &paths)
{
    if (m_searchingTitle && *m_searchingTitle == title)
        setSearchingTitle(std::nullopt);
    else
        cancelSearch();
    QStringList unique;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QString key = standardizedPath(path);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(path);
    }
    QList<Location> back = m_back;
    back.append(m_location);
    setBack(back);
    setForward({});
    setLocation(Location::results(title, unique));
    setSelection({});
    setFilter(QString());
    setRemote(nullptr);
    setMailAccount(std::nullopt);
    resetColumnsAndTree();
    reload(std::nullopt, false);
}
