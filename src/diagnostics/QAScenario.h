#pragma once

#include "mail/MailAccount.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <optional>

class BrowserState;
class QWidget;
enum class CommandFeature;

// What the scenario driver reaches outside the tab. The application installs the real ones
// at start-up; tests install their own. Null members make their steps do nothing (and say
// so in the debug trace). Main thread.
struct ScenarioHooks
{
    // Whether a sheet, panel or the palette exists; null: the parts the program installed.
    std::function<bool(CommandFeature feature)> has;
    // Opens the single window "activity", "mail" or "help".
    std::function<void(const QString &sceneId)> openWindow;
    // Shows the shelf's panel.
    std::function<void()> showShelf;
    // The web-mail accounts of the mail store, in its order; null: none.
    std::function<QList<MailAccount>()> mailAccounts;

    static const ScenarioHooks &shared();
    static void install(const std::function<void(ScenarioHooks &)> &change);
};

// The developer scenario driver: stages the snapshot harness's "veltoDebug" entries on the
// tab's main pane, in this order, each skipped when missing, of another type or an empty
// text: "panel" ("info"/"assistant": side panel shown on that tab), "view" (a view mode's
// raw value), "select" (n ≥ 1: the first n items), "palette" (true); then the probes named
// by the settings "VeltoPerf" and "VeltoKeyProbe" (output paths); then "ask" (the assistant
// tab focused, the text sent to the chat agent), "question" (the search field's question),
// "filter", "smart" ("race": two smart folders, the second overtaking the first; "large":
// the large-files one, then "storage" filters it by the first storage place whose name
// holds that text, after waiting up to 30 × 0.3 s for the places), "remote" with
// "remotePath", "mail" (the mail view of scenarioMailAccount, or of the all-zero id when
// there are no accounts), "expand" (tree view: the first n folders opened), "columns"
// (columns view: n levels walked down), "sheet" ("rename", "compare", "connect",
// "workspace"), "window" ("activity", "mail", "help"; "shelf": the shelf emptied, the first
// five items put on it, its panel shown) and "transfers" (true: twelve 2 MB files in a
// private temporary folder copied into two folders beside them through the shared transfer
// queue, the newest job paused, the transfers panel shown a second later).
// Finally the tab becomes the provider of the snapshot's state text (VeltoApp).
//
// Steps whose part of Velto is not built yet write "veltoDebug: <entry>: …" to the debug
// trace and do nothing else. The storage wait and the column walk run as scripts on the
// main thread, the transfers' files are written on a worker; the rest is done before this
// returns. Main thread.
void runQAScenario(BrowserState &state, QWidget &tab, const QVariantMap &entries);

// The account the "mail" entry shows: the first whose name holds `text` (case ignored), else
// the first; nothing without accounts.
std::optional<MailAccount> scenarioMailAccount(const QList<MailAccount> &accounts, const QString &text);
