#pragma once

#include "mail/DorvaneImport.h"
#include "mail/MailAccount.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class MailWebView;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;
class Settings;

// The one web-mail model: the accounts in the person's order and the selected one (stored
// in the user default "mailAccounts", at most maxAccounts of them read), the web views of the
// accounts on screen and of a few used just before (each with a persistent profile of its
// own, so two accounts of one provider stay signed in side by side), the titles, unread
// counts and loading marks of their pages, and the files waiting for a page's file chooser.
// It is also what every mail page asks about navigation, new windows, downloads and files.
//
// Every page is a process of the engine's, so a page is made only for an account a view
// shows (webView), and of the others at most keptPages stay loaded, the ones used last; an
// older page is let go together with its profile. Its title and unread count stay as last
// seen.
//
// Main thread. The Dorvane sign-in copy runs on a worker; web views are made only after it
// (sessionsReady), so a profile never opens before its sign-in is on disk.
class MailStore : public QObject
{
    Q_OBJECT

public:
    // The process's store on Settings::shared(), made on first use (main thread, after the
    // application object).
    static MailStore &shared();

    struct Places
    {
        QString ownWebsiteDataRoot;  // each account's profile: <root>/<id in lower case>
        QString webCacheRoot;        // each account's HTTP cache, same naming
        QString dorvaneAccountsFile; // Dorvane's account list
        QString dorvaneWebsiteDataRoot;
        QString downloadsFolder;     // where mail downloads land
        QString asideFolder;         // where an unreadable account list is kept
        // The places of this user (XDG folders).
        static Places standard();
    };

    // A store on `settings` (tests and the self test give private ones).
    MailStore(Settings &settings, const Places &places, QObject *parent = nullptr);
    ~MailStore() override;

    static constexpr const char *key = "mailAccounts";
    // The most accounts read from the stored list and held at once; the stored ones past it
    // stay in the stored list as they were, unread.
    static constexpr int maxAccounts = 200;
    // The most pages kept loaded, counting the one in front; pages on screen and pages with a
    // download running are never let go, so more may live while more are shown.
    static constexpr int keptPages = 3;
    // The all-zero id that stands for no account (the sidebar's "Set Up Mail" row).
    static QUuid setupAccountID() { return mailSetupAccountID(); }

    // --- accounts and selection ---------------------------------------------------------
    const QList<MailAccount> &accounts() const { return m_accounts; }
    std::optional<QUuid> selected() const { return m_selected; }
    void setSelected(std::optional<QUuid> id);
    std::optional<MailAccount> selectedAccount() const;
    std::optional<MailAccount> account(const QUuid &id) const;
    // The account's name, "Mail" when no account has the id.
    QString accountName(const QUuid &id) const;
    // Where an unreadable stored list was kept at start (empty when the list read).
    QString keptAsideFile() const { return m_keptAside; }
    // A sentence for the person when not every account could be taken (the stored list or
    // Dorvane's was longer than maxAccounts); empty otherwise.
    QString accountsNote() const { return m_accountsNote; }
    // Whether maxAccounts are held: add() then refuses.
    bool isFull() const { return m_accounts.size() >= maxAccounts; }
    static QString fullSentence();
    // How many of Dorvane's new accounts the last import left out for want of room.
    int importLeftOut() const { return m_importLeftOut; }

    // Appends, saves and selects the account; makes no web view. False (nothing changes)
    // when the store is full.
    bool add(const MailAccount &account);
    // Replaces the account of the same id; a changed address reloads an existing view.
    void update(const MailAccount &account);
    // Moves the account to `toIndex` (clamped) in the person's order and saves.
    void move(const QUuid &id, int toIndex);
    // Removes the account, its view and its page state; with signOut its profile's stored
    // data is deleted too, once the view is gone.
    void remove(const MailAccount &account, bool signOut);
    // Asks the person, then removes; true when removed. `parent` places the question.
    bool confirmRemove(const MailAccount &account, QWidget *parent = nullptr);
    void save();

    // --- page state ---------------------------------------------------------------------
    int unread(const QUuid &id) const { return m_unread.value(id); }
    QString title(const QUuid &id) const { return m_titles.value(id); }
    bool isLoading(const QUuid &id) const { return m_loading.contains(id); }
    const QHash<QUuid, int> &unreadCounts() const { return m_unread; }
    const QStringList &pendingAttachments() const { return m_pendingAttachments; }
    // The attachment banner's Cancel.
    void clearPendingAttachments();

    // --- web views ----------------------------------------------------------------------
    // The account's view for a host about to show it: made (and its first page loaded) when
    // it has none, and counted as used last. Pages beyond keptPages are let go afterwards,
    // from the event loop, oldest first (webViewRemoved). Hosts borrow it (MailHostView);
    // the store owns it.
    MailWebView *webView(const MailAccount &account);
    // The accounts with a page, the one used longest ago first.
    const QList<QUuid> &pagesByUse() const { return m_pagesByUse; }
    // The view already made for the id, or null; never makes one.
    MailWebView *existingWebView(const QUuid &id) const { return m_views.value(id); }
    std::optional<MailAccount> accountForWebView(const QObject *viewOrPage) const;
    // The account's profile (made with its view): persistent, named by the id.
    QWebEngineProfile *profile(const QUuid &id) const;
    // Loads the selected account's address in its view.
    void showInbox();
    // Selects the account, puts `files` in waiting for the page's chooser and opens its
    // new-message page once the sign-in check is done.
    void compose(const MailAccount &account, const QStringList &files);
    // The visible text of the selected account's page; empty without a page or on error.
    void pageText(const std::function<void(const QString &)> &done);

    // --- the sign-in check of this launch and Dorvane's accounts ------------------------
    bool sessionsReady() const { return m_sessionsReady; }
    // Starts the check once per launch; `done` runs when it has finished (at once when it
    // has). Every caller waits for the one check.
    void prepareSessions(const std::function<void()> &done = {});
    void markFromDorvane(const QList<QUuid> &ids);
    // Adds Dorvane's accounts that are still missing (after the check); `done` gets how many.
    void importDorvaneAccounts(const std::function<void(int added)> &done = {});
    bool dorvaneAccountsFileExists() const;

    // --- what the pages ask (MailPage calls these) --------------------------------------
    // Whether a link click to `url` in the account's page stays inside; otherwise the
    // store hands it to the desktop. Other navigations are allowed as they come.
    bool navigationActionPolicy(MailWebView *view, const QUrl &url, bool linkClicked, bool mainFrame);
    // A page asked for a new window that goes to `url`: inside domains load in the same
    // view, other web addresses go to the desktop's browser, anything else is dropped.
    void openWindowRequest(MailWebView *view, const QUrl &url);
    // Answers a page's file chooser: waiting files first, else the panel.
    QStringList filesForOpenPanel(bool multiple, bool folders);

    // --- hooks the program (and tests) set ----------------------------------------------
    // Opens an address outside Velto (default: the desktop's opener).
    using UrlOpener = std::function<void(const QUrl &url)>;
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }
    // The chooser's panel (default: a file dialog starting in `startFolder`).
    using OpenPanel = std::function<QStringList(bool multiple, bool folders, const QString &startFolder)>;
    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    // The folder the panel starts in (the last browser pane's folder; empty: its own).
    void setPanelStartFolder(std::function<QString()> folder) { m_panelStartFolder = std::move(folder); }
    // Writes an activity entry (kind, title, detail, paths); default: the shared log.
    using ActivityWriter = std::function<void(const QString &kind, const QString &title, const QString &detail,
                                              const QStringList &paths)>;
    void setActivityWriter(ActivityWriter writer) { m_activity = std::move(writer); }

    // Deletes every page, then every profile (the engine wants them gone before the
    // application object); the accounts stay. The shared store does it when the program quits.
    void releaseWebViews();

    // The user agent of an account's page made from the engine's own `engineAgent`: without
    // the engine's name, unless the sign-in came from Dorvane (then empty: the engine's own).
    static QString userAgent(const MailAccount &account, const QString &engineAgent);

Q_SIGNALS:
    void accountsChanged();
    void selectedChanged();
    // A page's title, count or loading mark changed.
    void pageStateChanged(const QUuid &id);
    void pendingAttachmentsChanged();
    void sessionsReadyChanged();
    // A mail download finished: the file lies at `path`.
    void downloadSaved(const QString &path);
    void downloadFailed(const QString &message);
    // A view is about to be deleted (its account was removed, or its page was let go for
    // newer ones): hosts let go of it.
    void webViewRemoved(const QUuid &id);

private:
    void load();
    void keepAside(const QByteArray &unreadable);
    void loadAddress(MailWebView *view, const QString &address);
    void usePage(const QUuid &id);
    void queueTrim();
    void trimPages();
    // Deletes the page, then its profile; the title and count stay.
    void dropPage(const QUuid &id);
    QByteArray encodeStored() const;
    void note(const QString &sentence);
    void titleChanged(const QUuid &id, const QString &title);
    void loadingChanged(const QUuid &id, bool loading);
    void downloadRequested(QWebEngineDownloadRequest *download);
    void runSessionImport(const QList<DorvaneImport::AccountPair> &pairs);
    void openOutside(const QUrl &url);
    void record(const QString &kind, const QString &title, const QString &detail, const QStringList &paths = {});

    Settings &m_settings;
    Places m_places;
    QList<MailAccount> m_accounts;
    std::optional<QUuid> m_selected;
    QHash<QUuid, int> m_unread;
    QHash<QUuid, QString> m_titles;
    QSet<QUuid> m_loading;
    QStringList m_pendingAttachments;
    QHash<QUuid, MailWebView *> m_views;
    QHash<QUuid, QWebEngineProfile *> m_profiles;
    QList<QUuid> m_pagesByUse;
    QHash<QUuid, int> m_downloads; // running downloads per account
    bool m_trimQueued = false;
    QJsonArray m_beyond; // stored entries past maxAccounts, saved back as they were
    QString m_accountsNote;
    int m_importLeftOut = 0;
    bool m_sessionsReady = false;
    bool m_sessionsStarted = false;
    QList<std::function<void()>> m_sessionWaiters;
    QString m_keptAside;
    QByteArray m_heldList; // an unreadable stored list not yet kept aside
    bool m_heldSaid = false;
    UrlOpener m_urlOpener;
    OpenPanel m_openPanel;
    std::function<QString()> m_panelStartFolder;
    ActivityWriter m_activity;
};

// Readies the process for web pages; call before the application object exists. As root
// the engine's sandbox cannot start, so it is switched off then, and only then.
void prepareMailEngine();

// Whether the keyboard focus of `window` lies inside a mail page (Undo and Redo then go to
// the page's own typing).
bool isWebViewFirstResponder(QWidget *window);
