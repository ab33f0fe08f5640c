#include "app/PaneComposition.h"

#include "ai/AISettings.h"
#include "ai/Agent.h"
#include "ai/ContentExtractor.h"
#include "app/FocusedEditing.h"
#include "browser/BrowserState.h"
#include "browser/RecentFolders.h"
#include "convert/ArchiveActions.h"
#include "convert/ConvertActions.h"
#include "core/FutureResult.h"
#include "fileops/FileOps.h"
#include "mail/MailMenu.h"
#include "mail/MailSidebarSection.h"
#include "mail/MailStore.h"
#include "mail/MailViewHooks.h"
#include "mail/MailWebView.h"
#include "platform/FileOpener.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "remotebrowser/RemoteFolderModel.h"
#include "widgets/TextPrompt.h"
#include "search/FolderCountAnswer.h"
#include "search/SpaceAnswer.h"
#include "core/VolumeCache.h"
#include "shell/VeltoApp.h"
#include "transfers/TransferManager.h"
#include "views/ContextMenu.h"
#include "shell/ContextMenuHooks.h"
#include "widgets/PlainMessageBox.h"
#include "window/SystemSounds.h"
#include "browser/WindowTitles.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QFuture>

#include <utility>

namespace {

// What a remote folder asks of the window: its prompt and alert, the clipboard, the
// default application, the transfer queue and the activity log.
RemoteFolderModel::Services remoteServices()
{
    RemoteFolderModel::Services services;
    services.promptForText = [](const QString &message, const QString &informative, const QString &value,
                                const QString &confirm) {
        return promptForText(message, informative, value, confirm, dialogParent());
    };
    services.confirm = [](bool critical, const QString &message, const QString &informative, const QString &confirm) {
        PlainMessageBox alert(critical ? QMessageBox::Critical : QMessageBox::Warning, message, message,
                          QMessageBox::NoButton, dialogParent());
        alert.setInformativeText(informative);
        QPushButton *yes = alert.addButton(confirm, QMessageBox::AcceptRole);
        alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        alert.setDefaultButton(yes);
        alert.exec();
        return alert.clickedButton() == yes;
    };
    services.recordActivity = FileOps::sharedActivityWriter();
    services.enqueueTransfer = [](std::shared_ptr<TransferJob> job) { TransferManager::shared().enqueue(std::move(job)); };
    services.openFile = [](const QString &path) {
        (void)openOnRequest(path, FileOpener::system(), BrowserServices::shared().confirmRun);
    };
    services.setClipboardText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return services;
}

} // namespace

PaneHandOffs PaneComposition::handOffs(NewBrowserWindow newWindow)
{
    using Slot = PaneHandOffs::Slot;
    PaneHandOffs offs;

    // The window's own: the beep, its dialogs and Show in Folder.
    offs.beep = [] { QApplication::beep(); };
    offs.playSound = [](const QString &name) { SystemSounds::shared().play(name); };
    offs.chooseFolder = [](const FolderChoice &choice) { return chooseFolder(choice, dialogParent()); };
    offs.askConflict = [](const QStringList &taken, const QString &destination) {
        return askConflictChoice(taken, destination, dialogParent());
    };
    offs.showInFolder = [newWindow](const QStringList &items) { showItemsInVelto(items, newWindow); };

    // Transfers, the terminal, the activity log.
    offs.enqueueTransfer = [](std::shared_ptr<TransferJob> job) { TransferManager::shared().enqueue(std::move(job)); };
    // A terminal that ends at once (no display, a bad profile) is said, in its own words.
    offs.openTerminal = [](const QString &folder) {
        onFutureResult(qApp, openTerminalWatched(folder, Settings::shared()), [](const QString &failure) {
            if (failure.isEmpty())
                return;
            auto *box = new PlainMessageBox(QMessageBox::Warning, QStringLiteral("Velto"), failure, QMessageBox::Ok,
                                            dialogParent());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
        return true;
    };
    offs.recordActivity = FileOps::sharedActivityWriter();

    // The assistant and the search field.
    offs.searchableText = [](const QString &path, int limit) { return ContentExtractor::searchableText(path, limit); };
    offs.aiConfigured = [] { return AISettings::shared().isConfigured(); };
    offs.rememberRecentQuery = [](const QString &query) { rememberRecentQuery(query, Settings::shared()); };

    // Archives and conversions, on the shared engine: each action one undoable change.
    offs.extract = [](const QStringList &archives) { return ArchiveActions::extract(FileOps::shared(), archives); };
    offs.compress = [](const QStringList &items) { return ArchiveActions::compress(FileOps::shared(), items); };
    offs.convert = [](const QStringList &items, const QString &target) {
        const std::optional<ConvertTarget> chosen = Converter::targetFromRaw(target);
        if (!chosen)
            return QtFuture::makeReadyFuture(QStringList());
        return ConvertActions::convert(FileOps::shared(), items, *chosen);
    };
    offs.combineIntoPDF = [](const QStringList &items) { return ConvertActions::combineIntoPDF(FileOps::shared(), items); };

    // Answers given on this computer, before any AI: space from the volume cache, folder counts.
    offs.spaceAnswer = [](const QString &text) -> std::optional<LocalSpaceAnswer> {
        if (std::optional<Insights::SpaceAnswer> answer = Insights::spaceAnswer(text))
            return LocalSpaceAnswer{answer->text, answer->volumes};
        return std::nullopt;
    };
    offs.folderCountAnswer = [](const QString &question) { return Insights::folderCountAnswerAsync(question); };

    // ssh folders in the pane.
    offs.makeRemote = [](const QString &host, const std::optional<QString> &path) -> std::shared_ptr<RemoteModel> {
        return std::make_shared<RemoteFolderModel>(host, path, remoteServices(),
                                                   Settings::shared().boolValue(QStringLiteral("showHidden"), false));
    };
    // Every hand-off is the real service now; a subsystem not built yet would be listed here,
    // its entries disabled (PaneHandOffs::provides).
    offs.standIns = {};
    return offs;
}

QList<CommandFeature> PaneComposition::features()
{
    return {CommandFeature::goToSheet,          CommandFeature::typedPath,        CommandFeature::connectSheet,
            CommandFeature::batchRenameSheet,   CommandFeature::saveWorkspaceSheet, CommandFeature::shelf,
            CommandFeature::transfersPanel,     CommandFeature::compareSheet,     CommandFeature::duplicatesSheet,
            CommandFeature::palette};
}


void PaneComposition::install(NewBrowserWindow newWindow)
{
    PaneHandOffs composed = handOffs(std::move(newWindow));
#ifndef NDEBUG
    if (const QList<PaneHandOffs::Slot> unset = composed.unsetSlots(); !unset.isEmpty()) {
        QStringList names;
        for (const PaneHandOffs::Slot slot : unset)
            names.append(PaneHandOffs::slotName(slot));
        qFatal("PaneComposition: hand-offs left unset: %s", qPrintable(names.join(QStringLiteral(", "))));
    }
#endif
    PaneHandOffs::install([&composed](PaneHandOffs &offs) { offs = composed; });
    // A program file runs only after the window's question.
    BrowserServices::setRunConfirmation([](const QString &path) { return confirmRunProgram(path, dialogParent()); });
    Agent::install();
    for (const CommandFeature feature : features())
        Features::install(feature);

    TransferManager::Hooks hooks;
    hooks.beep = [] { QApplication::beep(); };
    hooks.askConflict = [](const QStringList &taken, const QString &folder) {
        return askConflictChoice(taken, folder, dialogParent());
    };
    hooks.playSound = [](const QString &name) { SystemSounds::shared().play(name); };
    TransferManager::shared().setHooks(hooks);
    ContextMenu::installWindowHooks();
    // Undo with nothing to undo answers with the beep, as every command that cannot act.
    // Once per process (Qt refuses a unique connection to a lambda, and made none at all).
    static bool beepsOnNothingToUndo = false;
    if (!std::exchange(beepsOnNothingToUndo, true))
        QObject::connect(&FileOps::shared(), &FileOps::nothingToUndo, qApp, [] { QApplication::beep(); });
}

void PaneComposition::measureVolumes()
{
    // The space answers read the volume cache only: measure it once (off the main thread);
    // the search suggestions measure it again whenever they come on screen and on every
    // mount or unmount while they are shown.
    static bool measuredAtStart = false;
    if (!std::exchange(measuredAtStart, true))
        Insights::VolumeCache::shared().refresh();
}

void PaneComposition::installMail(std::function<void()> openMailWindow)
{
    // Once per process: the section and the hooks live as long as the shared store.
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    // Undo, Redo and the clipboard commands act on a mail page's own typing while it has the
    // keys, never on the files.
    FocusedEditing::setWebPageEditor([](QWidget *view, KeyCommand command) {
        auto *web = qobject_cast<QWebEngineView *>(view);
        if (!web)
            return;
        switch (command) {
        case KeyCommand::undo: web->page()->triggerAction(QWebEnginePage::Undo); break;
        case KeyCommand::redo: web->page()->triggerAction(QWebEnginePage::Redo); break;
        case KeyCommand::cut: web->page()->triggerAction(QWebEnginePage::Cut); break;
        case KeyCommand::copy: web->page()->triggerAction(QWebEnginePage::Copy); break;
        case KeyCommand::paste: web->page()->triggerAction(QWebEnginePage::Paste); break;
        case KeyCommand::selectAll: web->page()->triggerAction(QWebEnginePage::SelectAll); break;
        default: break;
        }
    });
    MailStore::shared().setPanelStartFolder([] {
        QObject *last = VeltoApp::shared().lastKeyBrowserWindow();
        for (const VeltoApp::WindowEntry &entry : VeltoApp::shared().browserWindows())
            if (last && entry.window == last && entry.state)
                return entry.state->location().folderPath();
        return QString();
    });

    // The panes' mail view, the sidebar's Mail section, the item menus' Email entry, the
    // window titles of mail panes, and the Mail window's entries.
    MailStore &store = MailStore::shared();
    MailViewHooks &hooks = MailViewHooks::shared();
    hooks.store = &store;
    hooks.ai = &AISettings::shared();
    hooks.openInBrowser = [](const QUrl &address) { QDesktopServices::openUrl(address); };
    hooks.openMailWindow = std::move(openMailWindow);
    MailSidebarSection::installShared(new MailSidebarSection(store, Settings::shared(), qApp));
    ContextMenuHooks::install([&store](ContextMenuHooks &menus) {
        menus.emailMenu = [&store](BrowserState &state, const QStringList &paths) {
            return MailMenu::entries(store, paths, &state);
        };
    });
    // A pane that shows an account is titled by its name.
    setMailAccountNames([&store](const QUuid &id) -> std::optional<QString> {
        if (const std::optional<MailAccount> account = store.account(id))
            return account->isolatedName();
        return std::nullopt;
    });
    Features::install(CommandFeature::mail);
}
