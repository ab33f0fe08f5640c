/*
 * Assembles the menu entries that send items elsewhere, leaving out a submenu that would be empty.
 * Mail and KDE Connect work on the paths captured when the menu was built and report errors
 * through the shared hooks. Sending to a host, copying and moving are handed to the pane through a
 * guarded pointer. KDE Connect takes two steps on workers, finding devices and then sending, with
 * the choice of a device between them.
 */
#include "shell/ShareMenus.h"

#include "browser/BrowserState.h"
#include "core/FutureResult.h"
#include "platform/ShareTargets.h"
#include "shell/ContextMenuHooks.h"
#include "shell/MenuDataCache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrentRun>

#include <algorithm>

namespace ShareMenus {
namespace {

const QString ellipsis = QStringLiteral("\u2026");

// Asks KDE Connect for its reachable devices on a worker, then sends to the one there is or
// to the one the person picks.
void shareWithKdeConnect(const std::shared_ptr<const ContextMenuHooks> &hooks, const QStringList &paths)
{
    auto reachable = QtConcurrent::run([] { return ShareTargets::availableDevices(); });
    onFutureResult(qApp, reachable, [hooks, paths](const QList<ShareTargets::Device> &devices) {
        if (devices.isEmpty()) {
            if (hooks->tell)
                hooks->tell(QStringLiteral("No device is reachable through KDE Connect."));
            return;
        }
        // A single device is used without a question, so index 0 stands; the chooser appears from
        // two devices on.
        int index = 0;
        if (devices.size() > 1) {
            QStringList names;
            for (const ShareTargets::Device &device : devices)
                names.append(device.name);
            const std::optional<int> chosen = hooks->choose ? hooks->choose(QStringLiteral("Send with KDE Connect"), names)
                                                            : std::nullopt;
            // With several devices, a missing chooser, a cancelled choice and an index out of
            // range all end here: nothing is sent rather than a device being guessed.
            if (!chosen || *chosen < 0 || *chosen >= devices.size())
                return;
            index = *chosen;
        }
        // A copy, because the second worker runs after this callback has returned and `devices` is
        // only a reference.
        const ShareTargets::Device device = devices.at(index);
        onFutureResult(qApp, QtConcurrent::run([device, paths] { return ShareTargets::sendToDevice(device, paths); }),
                       [hooks](const std::optional<QString> &error) {
                           if (error && hooks->tell)
                               hooks->tell(*error);
                       });
    });
}

} // namespace

QStringList sendToHosts(const QStringList &aliases)
{
    QStringList hosts;
    for (const QString &alias : aliases) {
        const QStringList parts = alias.split(QLatin1Char('.'));
        const bool addressLike = parts.size() == 4
            && std::none_of(parts.begin(), parts.end(), [](const QString &part) { return part.isEmpty(); });
        if (!addressLike)
            hosts.append(alias);
    }
    return hosts;
}

QList<MenuEntry> entries(BrowserState &state, const QStringList &paths, const std::shared_ptr<const ContextMenuHooks> &hooks)
{
    // The commands may be chosen after the pane is gone; the pointer is then null and they do
    // nothing.
    const QPointer<BrowserState> pane(&state);
    QList<MenuEntry> share;
    if (ShareTargets::canMail()) {
        share.append(MenuEntry::command(QStringLiteral("share.mail"), QStringLiteral("Mail") + ellipsis, std::nullopt,
                                        [hooks, paths] {
                                            const std::optional<QString> error = ShareTargets::mail(paths);
                                            if (error && hooks->tell)
                                                hooks->tell(*error);
                                        }));
    }
    if (ShareTargets::hasKdeConnect()) {
        share.append(MenuEntry::command(QStringLiteral("share.kdeConnect"), QStringLiteral("KDE Connect") + ellipsis,
                                        std::nullopt, [hooks, paths] { shareWithKdeConnect(hooks, paths); }));
    }

    QList<MenuEntry> result;
    if (!share.isEmpty())
        result.append(MenuEntry::submenu(QStringLiteral("share"), QStringLiteral("Share"), share));

    // Sending needs the transfer queue; without it no host is offered.
    const QStringList hosts = state.handOffs().enqueueTransfer ? sendToHosts(hooks->dataCache().sshHosts()) : QStringList();
    // The list is also empty until the first read of the ssh configuration has come back, so "Send
    // To" can be absent from an early menu and present in the next.
    if (!hosts.isEmpty()) {
        QList<MenuEntry> send{MenuEntry::section(QStringLiteral("Lands in ~/Downloads over ssh"))};
        for (const QString &host : hosts) {
            // Only the host is passed on: the pane decides which items go, not `paths`. The same
            // holds for moveOrCopyTo() below.
            send.append(MenuEntry::command(QStringLiteral("sendTo.") + host, host, std::nullopt, [pane, host] {
                if (pane)
                    pane->uploadSelectionToRemote(host);
            }));
        }
        result.append(MenuEntry::submenu(QStringLiteral("sendTo"), QStringLiteral("Send To"), send));
    }

    // False comes first, which puts "Copy To" above "Move To".
    for (const bool move : {false, true}) {
        // The last lambda decides whether the entry is enabled and looks at the hand-offs each
        // time it is called. With a folder chooser but no transfer queue, "Move To" is enabled and
        // "Copy To" is not; without a chooser or a pane, neither is.
        result.append(MenuEntry::command(move ? QStringLiteral("moveTo") : QStringLiteral("copyTo"),
                                         (move ? QStringLiteral("Move To") : QStringLiteral("Copy To")) + ellipsis,
                                         std::nullopt, [pane, move] {
                                             if (pane)
                                                 pane->moveOrCopyTo(move);
                                         }, [pane, move] {
                                             // A copy always goes through the transfer queue; a move
                                             // within one volume does not.
                                             return pane && pane->handOffs().chooseFolder
                                                 && (move || pane->handOffs().enqueueTransfer);
                                         }));
    }
    return result;
}

} // namespace ShareMenus
