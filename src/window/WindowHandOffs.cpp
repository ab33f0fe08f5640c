/*
 * Runs the modal questions and the window work that panes hand over: taken names, choosing a
 * folder, running a program, and showing items in tabs. Each function that builds a dialog blocks
 * in exec() and turns the outcome into a value, with an empty optional or RunChoice::cancel when
 * nothing was confirmed. The message texts have functions of their own, so the wording can be had
 * without opening a box. confirmRunProgram builds on askRunProgram and adds the applications known
 * to ContextMenuHooks. dialogParent and showItemsInVelto share one lookup of the window that was
 * key last.
 */
#include "window/WindowHandOffs.h"

#include "core/Volumes.h"
#include "fileops/FileOps.h"
#include "fileops/TreeManifest.h"
#include "platform/FileNames.h"
#include "platform/FileOpener.h"
#include "platform/Paths.h"
#include "shell/VeltoApp.h"
#include "transfers/TransferManager.h"
#include "views/ContextMenu.h"
#include "shell/ContextMenuHooks.h"
#include "shell/MenuDataCache.h"
#include "widgets/PlainMessageBox.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Goes from the remembered tab up to the window that holds it. Both casts give null for another
// type, so the result is null when no tab was key or when the tab stands outside a BrowserWindow;
// callers must test for it.
BrowserWindow *lastKeyTopLevelWindow()
{
    auto *tab = qobject_cast<BrowserTab *>(VeltoApp::shared().lastKeyBrowserWindow());
    return tab ? qobject_cast<BrowserWindow *>(tab->window()) : nullptr;
}

} // namespace

QWidget *dialogParent()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    // activeWindow() is null while another application has the focus; the window used last then
    // stands in.
    return lastKeyTopLevelWindow();
}

QString conflictMessage(const QStringList &taken, const QString &destination)
{
    const QString folder = locationDisplayName(destination);
    // Both texts go in with one arg() call, so a name that itself holds "%2" stays as it is. Two
    // chained calls would put the folder into the name as well.
    if (taken.size() == 1)
        return QStringLiteral("\u201C%1\u201D already exists in %2").arg(FileNames::shown(itemName(taken.first())), folder);
    return QStringLiteral("%1 items already exist in %2").arg(taken.size()).arg(folder);
}

QString conflictInformativeText()
{
    return QStringLiteral("Keep both adds a number to the new copy. Replace moves the existing item to the Trash, so "
                          "you can undo it.");
}

std::optional<TransferJob::Conflict> askConflictChoice(const QStringList &taken, const QString &destination, QWidget *parent)
{
    PlainMessageBox alert(QMessageBox::Warning, QStringLiteral("Velto"), conflictMessage(taken, destination),
                      QMessageBox::NoButton, parent);
    alert.setInformativeText(conflictInformativeText());
    alert.setWindowModality(Qt::WindowModal);
    QPushButton *keepBoth = alert.addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole);
    QPushButton *replace = alert.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton *skip = alert.addButton(QStringLiteral("Skip"), QMessageBox::ActionRole);
    QPushButton *cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(keepBoth);
    alert.setEscapeButton(cancel);
    alert.exec();
    QAbstractButton *clicked = alert.clickedButton();
    if (clicked == keepBoth)
        return TransferJob::Conflict::keepBoth;
    if (clicked == replace)
        return TransferJob::Conflict::replace;
    if (clicked == skip)
        return TransferJob::Conflict::skip;
    // Cancel ends here, and so does Escape, which is bound to it. The empty answer stays distinct
    // from skip, which is a choice of its own.
    return std::nullopt;
}

std::optional<QString> chooseFolder(const FolderChoice &choice, QWidget *parent)
{
    QFileDialog dialog(parent, choice.message, choice.startFolder.value_or(Paths::homeFolder()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, choice.prompt);
    dialog.setWindowModality(Qt::WindowModal);
    // The destinations chosen last stand first in the chooser's side list, before its places.
    QList<QUrl> places;
    for (const QString &folder : choice.recent)
        places.append(QUrl::fromLocalFile(folder));
    // setSidebarUrls replaces the whole list, so the dialog's own places are added back, without
    // those already there: recent /a and /b with places /home and /a give /a, /b, /home.
    for (const QUrl &place : dialog.sidebarUrls())
        if (!places.contains(place))
            places.append(place);
    dialog.setSidebarUrls(places);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return standardizedPath(chosen.first());
}

void showItemsInVelto(const QStringList &items, const NewBrowserWindow &newWindow)
{
    QStringList folders;
    // The hash has no order of its own, so `folders` keeps the order in which parents first
    // appear. Items /a/x, /b/y, /a/z give a tab for /a with x and z, then one for /b with y.
    QHash<QString, QStringList> itemsOf;
    for (const QString &item : items) {
        const QString path = standardizedPath(item);
        const QString folder = parentFolder(path);
        if (!itemsOf.contains(folder))
            folders.append(folder);
        itemsOf[folder].append(path);
    }
    if (folders.isEmpty())
        return;
    BrowserWindow *window = lastKeyTopLevelWindow();
    // A hidden window counts as none, so the loop below asks `newWindow` for one instead of adding
    // tabs out of sight.
    if (window && !window->isVisible())
        window = nullptr;
    for (const QString &folder : std::as_const(folders)) {
        const BrowserWindowRequest request = BrowserWindowRequest::forFolder(folder);
        BrowserTab *tab = nullptr;
        if (window) {
            tab = window->openTab(request);
        } else if (newWindow) {
            // The new window already has a tab made for this request, so that tab is used and no
            // second one is opened. With `window` now set, later folders become tabs in it. If
            // null comes back, this folder is passed over and the next one tries again.
            window = newWindow(request);
            tab = window ? window->currentTab() : nullptr;
        }
        if (tab)
            tab->showItems(folder, itemsOf.value(folder));
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

QString runQuestion(const QString &path)
{
    return QStringLiteral("\u201C%1\u201D is a program. Do you want to run it?").arg(FileNames::shown(itemName(path)));
}

RunChoice askRunProgram(const QString &path, bool offerOpenWith, QWidget *parent)
{
    PlainMessageBox alert(QMessageBox::Warning, QStringLiteral("Run Program"), runQuestion(path), QMessageBox::NoButton,
                      parent);
    alert.setObjectName(QStringLiteral("runProgramQuestion"));
    // The text contains a file name; as plain text, a name such as "<b>a</b>" is not rendered as
    // markup.
    alert.setTextFormat(Qt::PlainText);
    alert.setWindowModality(Qt::WindowModal);
    QPushButton *run = alert.addButton(QStringLiteral("Run"), QMessageBox::AcceptRole);
    QPushButton *openWith = offerOpenWith ? alert.addButton(QStringLiteral("Open With\u2026"), QMessageBox::ActionRole)
                                          : nullptr;
    QPushButton *cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.exec();
    QAbstractButton *clicked = alert.clickedButton();
    if (clicked && clicked == run)
        return RunChoice::run;
    // `openWith` is null when it was not offered, and clickedButton() can be null too. Without the
    // first test, two nulls would compare equal and answer openWith.
    if (clicked && clicked == openWith)
        return RunChoice::openWith;
    return RunChoice::cancel;
}

bool confirmRunProgram(const QString &path, QWidget *parent)
{
    // The local pointer keeps the hooks alive while the dialogs below run their own event loops.
    const std::shared_ptr<const ContextMenuHooks> hooks = ContextMenuHooks::shared();
    const QList<DesktopApplication> apps
        = hooks->fileOpener().applicationsFor(MenuDataCache::contentType(path, false));
    const RunChoice choice = askRunProgram(path, !apps.isEmpty() && hooks->choose, parent);
    if (choice == RunChoice::run)
        return true;
    if (choice == RunChoice::openWith) {
        QStringList names;
        for (const DesktopApplication &app : apps)
            names.append(app.name);
        // This answer comes only when the button was offered, so `choose` is set here. `names`
        // follows the order of `apps`, which lets one index serve both lists; no answer or an
        // index out of range opens nothing.
        const std::optional<int> chosen = hooks->choose(QStringLiteral("Open With"), names);
        if (chosen && *chosen >= 0 && *chosen < apps.size()) {
            const std::optional<QString> error = hooks->fileOpener().openWith(apps.at(*chosen).id, {path});
            if (error && hooks->tell)
                hooks->tell(*error);
        }
    }
    return false;
}
