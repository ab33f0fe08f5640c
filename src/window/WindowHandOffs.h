#pragma once

#include "shell/BrowserWindowRequest.h"
#include "browser/PaneServices.h"

#include <QStringList>

#include <functional>
#include <optional>

class BrowserWindow;
class QWidget;

// What only the window can do for a pane: ask for a folder, ask about taken names, and show
// items in a folder. The program's composition (app/PaneComposition) hands them to the panes
// and the transfer queue. Main thread.

// Opens a new top-level browser window whose one tab is made for the request.
using NewBrowserWindow = std::function<BrowserWindow *(const BrowserWindowRequest &request)>;

// Show in Folder, done by Velto itself: each parent folder of `items` opens in a new tab of
// the top-level window of the most recently key tab (a new window when that one is hidden or
// gone), with its items selected. Nothing happens for no items.
void showItemsInVelto(const QStringList &items, const NewBrowserWindow &newWindow);

// The window the folder chooser and the alerts are modal to: the active one, else the top
// window of the most recently key tab; none when no window is open.
QWidget *dialogParent();

// The conflict alert's message: "“a.txt” already exists in Documents" for one item,
// "3 items already exist in Documents" for more.
QString conflictMessage(const QStringList &taken, const QString &destination);
QString conflictInformativeText();
// The alert itself, modal to `parent`'s window: Keep Both, Replace, Skip; none for Cancel.
std::optional<TransferJob::Conflict> askConflictChoice(const QStringList &taken, const QString &destination, QWidget *parent);
// The folder chooser, modal to `parent`'s window; none when not confirmed.
std::optional<QString> chooseFolder(const FolderChoice &choice, QWidget *parent);

// The question before a program file runs: "“name” is a program. Do you want to run it?" with
// Run, Open With… (only with `offerOpenWith`) and Cancel. Cancel is the default and the
// Escape button, so Return or Escape right away runs nothing. Modal to `parent`'s window.
enum class RunChoice { cancel, run, openWith };
QString runQuestion(const QString &path);
RunChoice askRunProgram(const QString &path, bool offerOpenWith, QWidget *parent);

// The panes' RunConfirmation: asks, and on Open With… lets the person pick one of the
// applications that open the file's type as a document and opens it there (answering false:
// nothing runs). Open With… is offered only when such an application is installed.
bool confirmRunProgram(const QString &path, QWidget *parent);
