/*
 * Ties remote folders to the running program by filling the hooks of the model and of its view
 * with real dialogs, the transfer queue, the file opener and the clipboard. At start-up a factory
 * is installed for the panes; asked for a host, it builds a model with hooks of its own, and that
 * model begins its first listing at once. The view is made afterwards, from the model the pane's
 * state already holds.
 */
#include "remote/RemoteBrowsing.h"

#include "browser/BrowserState.h"
#include "fileops/FileOps.h"
#include "platform/FileOpener.h"
#include "platform/Settings.h"
#include "remote/TextPrompt.h"
#include "transfers/TransferManager.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Blocks until the box is answered. Only a click on the confirm button, or Return on it, gives
// true; Cancel, Escape and closing the box all count as no.
bool ask(QMessageBox::Icon icon, const QString &message, const QString &informative, const QString &confirmTitle)
{
    QMessageBox alert(icon, QStringLiteral("Velto"), message, QMessageBox::NoButton, QApplication::activeWindow());
    alert.setInformativeText(informative);
    QPushButton *confirm = alert.addButton(confirmTitle, QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(confirm);
    alert.exec();
    // The button is compared because exec() returns no meaningful code for buttons added with
    // their own titles.
    return alert.clickedButton() == confirm;
}

} // namespace

RemoteHooks programRemoteHooks()
{
    RemoteHooks hooks;
    hooks.promptForText = [](const RemoteTextQuestion &question) {
        return promptForText(question.message, question.informative, question.defaultValue, question.confirmTitle,
                             QApplication::activeWindow());
    };
    hooks.confirm = [](const RemoteConfirmation &question) {
        return ask(question.critical ? QMessageBox::Critical : QMessageBox::Warning, question.message,
                   question.informative, question.confirmTitle);
    };
    hooks.trustHostKey = [](const HostKeyOffer &offer) {
        return ask(QMessageBox::Question, QStringLiteral("Connect to %1?").arg(offer.shownHost), offer.question(),
                   QStringLiteral("Trust and Connect"));
    };
    hooks.enqueueTransfer = [](std::shared_ptr<TransferJob> job) { TransferManager::shared().enqueue(std::move(job)); };
    hooks.recordActivity = FileOps::sharedActivityWriter();
    hooks.openFile = [](const QString &path) { return FileOpener::system().openWithDefault(path); };
    hooks.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return hooks;
}

RemoteViewHooks programRemoteViewHooks()
{
    RemoteViewHooks hooks;
    hooks.chooseUploads = [](const QString &message) {
        return QFileDialog::getOpenFileNames(QApplication::activeWindow(), message);
    };
    hooks.chooseDownloadFolder = [](const QString &prompt) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt);
        // A cancelled panel returns an empty string, which must not travel on as a folder path.
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    return hooks;
}

void installRemoteBrowsing()
{
    PaneHandOffs::install([](PaneHandOffs &offs) {
        offs.makeRemote = [](const QString &host, const std::optional<QString> &path) -> std::shared_ptr<RemoteModel> {
            // Checked before the model exists, because its constructor already starts an ssh run
            // to the host.
            if (!RemoteShell::isUsableTarget(host))
                return nullptr;
            return std::make_shared<RemoteFolderModel>(host, path, programRemoteHooks(),
                                                       Settings::shared().boolValue(QStringLiteral("showHidden"), false));
        };
    });
}

RemoteBrowserView *makeRemoteBrowserView(BrowserState &state, QWidget *parent)
{
    // A pane without a remote folder gives a null pointer here, and the cast passes null through,
    // so both cases end in the same test.
    auto *remote = dynamic_cast<RemoteFolderModel *>(state.remote().get());
    if (!remote)
        return nullptr;
    return new RemoteBrowserView(*remote, state, programRemoteViewHooks(), parent);
}
