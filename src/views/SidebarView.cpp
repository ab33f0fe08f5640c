#include "views/SidebarView.h"

#include "browser/BrowserState.h"
#include "browser/FutureResult.h"
#include "core/Volumes.h"
#include "platform/IconTheme.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {

constexpr int pathRole = Qt::UserRole + 1;

struct Place
{
    QString path;
    QString title;
    QStringList icon;
};

QList<Place> placesOfThisComputer()
{
    const QString home = Paths::homeFolder();
    QList<Place> places = {{home, locationDisplayName(home), {QStringLiteral("user-home"), QStringLiteral("go-home")}}};
    const struct
    {
        QStandardPaths::StandardLocation location;
        const char *icon;
    } folders[] = {
        {QStandardPaths::DesktopLocation, "user-desktop"},   {QStandardPaths::DocumentsLocation, "folder-documents"},
        {QStandardPaths::DownloadLocation, "folder-download"}, {QStandardPaths::MusicLocation, "folder-music"},
        {QStandardPaths::PicturesLocation, "folder-pictures"}, {QStandardPaths::MoviesLocation, "folder-videos"},
    };
    for (const auto &folder : folders) {
        const QString path = standardizedPath(QStandardPaths::writableLocation(folder.location));
        if (path.isEmpty() || path == home)
            continue;
        places.append({path, itemName(path), {QString::fromLatin1(folder.icon), QStringLiteral("folder")}});
    }
    places.append({QStringLiteral("/"), locationDisplayName(QStringLiteral("/")),
                   {QStringLiteral("drive-harddisk"), QStringLiteral("computer")}});
    return places;
}

} // namespace

SidebarView::SidebarView(BrowserState *state, QWidget *parent)
    : QListWidget(parent)
    , m_state(state)
{
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(16, 16));
    setUniformItemSizes(true);
    setSpacing(1);
    setFocusPolicy(Qt::NoFocus);
    for (const Place &place : placesOfThisComputer()) {
        auto *row = new QListWidgetItem(IconTheme::icon(place.icon), place.title, this);
        row->setData(pathRole, place.path);
        row->setToolTip(place.path);
    }
    // A user folder the desktop names may not exist; whether it does is asked off the main
    // thread (the home may be on a network mount), and missing ones are hidden.
    const QStringList paths = places();
    onFutureResult(this, QtConcurrent::run([paths] {
                       QList<bool> exists;
                       for (const QString &path : paths)
                           exists.append(QFileInfo(path).isDir());
                       return exists;
                   }),
                   [this](const QList<bool> &exists) {
                       for (int i = 0; i < exists.size() && i < count(); ++i)
                           item(i)->setHidden(!exists.at(i));
                   });
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *row) {
        if (m_state)
            m_state->goTo(row->data(pathRole).toString());
    });
    if (state)
        connect(state, &BrowserState::locationChanged, this, &SidebarView::highlightCurrent);
    highlightCurrent();
}

QStringList SidebarView::places() const
{
    QStringList paths;
    for (int i = 0; i < count(); ++i)
        paths.append(item(i)->data(pathRole).toString());
    return paths;
}

void SidebarView::highlightCurrent()
{
    const QString folder = m_state && m_state->location().isFolder() ? m_state->location().folderPath() : QString();
    const int row = int(places().indexOf(folder));
    if (row >= 0)
        setCurrentRow(row);
    else
        clearSelection();
}
