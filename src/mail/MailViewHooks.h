#pragma once

#include <QUrl>

#include <functional>

class AISettings;
class MailStore;

// What the mail views reach beyond themselves: the store and the AI settings the program
// runs on, the Mail window and the desktop's browser. The program installs them at
// start-up (MailComposition); without a store the panes keep their mail stand-in, and an
// empty hook leaves its entries out. Main thread.
struct MailViewHooks
{
    MailStore *store = nullptr;
    AISettings *ai = nullptr;
    // Opens the Mail window, or brings it to the front.
    std::function<void()> openMailWindow;
    // Opens an address in the desktop's default browser.
    std::function<void(const QUrl &url)> openInBrowser;

    static MailViewHooks &shared();
};
