/*
 * Keeps the list of mail accounts, writes it to the settings, and makes one web page and one
 * browser profile for an account when it is first opened. Changes to the list go through save()
 * and then a signal; page state is held apart, in maps keyed by account id. A page should be made
 * after prepareSessions() has finished, because the sign-ins copied from Dorvane land in the
 * folders the profiles use. Pages beyond keptPages are let go by last use and built again on
 * demand, while the last title and unread count stay. Slow file work runs on worker threads, and
 * results that touch the store are handed back through whenFinished().
 */
#include "mail/MailStore.h"

#include "core/DebugTrace.h"
#include "fileops/ActivityLog.h"
#include "fileops/FileOps.h"
#include "fileops/TreeManifest.h"
#include "mail/MailWebView.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "widgets/PlainMessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QtConcurrentRun>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString lowerId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// Addresses a mail page may show itself; any other scheme belongs to the desktop.
bool isWebScheme(const QString &scheme)
{
    // The comparison is case-sensitive, so the caller lowers the scheme first, as
    // navigationActionPolicy() does.
    static const QStringList web = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                    QStringLiteral("blob"), QStringLiteral("data")};
    return web.contains(scheme);
}

// Takes the code as an argument because errno must be read straight after the call that failed; a
// later call may overwrite it.
SystemError errorOf(int code)
{
    return SystemError{code, QString::fromLocal8Bit(strerror(code))};
}

// Runs `then` in the thread of `context` once the future has its result. The watcher is a child of
// `context` and the connection is bound to it, so if `context` is destroyed first the callback
// does not run; this is what lets callers capture `this`.
template <typename T, typename F>
void whenFinished(QObject *context, QFuture<T> future, F &&then)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, then = std::forward<F>(then)] {
        then(watcher->result());
        watcher->deleteLater();
    });
    // Set after connecting, so that a future which finishes at once still reaches the handler.
    watcher->setFuture(future);
}

} // namespace

MailStore::Places MailStore::Places::standard()
{
    Places places;
    places.ownWebsiteDataRoot = DorvaneImport::ownWebsiteDataRoot();
    places.webCacheRoot = Paths::cacheFolder() + QLatin1String("/WebsiteDataStore");
    places.dorvaneAccountsFile = DorvaneImport::accountsFile();
    places.dorvaneWebsiteDataRoot = DorvaneImport::websiteDataRoot();
    places.downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    places.asideFolder = Paths::dataFolder();
    return places;
}

// Made on the first call, which must come after the application object exists: qApp is the parent
// and the source of aboutToQuit. The pages are released at aboutToQuit, while the application
// still stands, and not left to the destructor.
MailStore &MailStore::shared()
{
    static MailStore *store = [] {
        auto *made = new MailStore(Settings::shared(), Places::standard(), qApp);
        // A pane showing Downloads lists the new file.
        QObject::connect(made, &MailStore::downloadSaved, made, [] { FileOps::shared().bumpGeneration(); });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { made->releaseWebViews(); });
        return made;
    }();
    return *store;
}

MailStore::MailStore(Settings &settings, const Places &places, QObject *parent)
    : QObject(parent), m_settings(settings), m_places(places)
{
    load();
}

// After aboutToQuit the maps are already empty, so this second release does nothing.
MailStore::~MailStore()
{
    releaseWebViews();
}

void MailStore::releaseWebViews()
{
    // Pages before their profiles.
    const QList<QUuid> ids = m_views.keys();
    // Said before anything is deleted, so a listener can still take the view out of its layout.
    for (const QUuid &id : ids)
        Q_EMIT webViewRemoved(id);
    qDeleteAll(m_views);
    m_views.clear();
    qDeleteAll(m_profiles);
    m_profiles.clear();
    m_pagesByUse.clear();
}

// There are three ways in: a stored list that decodes is used as it is; one that does not decode
// is kept aside first; and then, as when nothing is stored, the accounts are read from Dorvane and
// saved as the new list.
void MailStore::load()
{
    const std::optional<QString> stored = m_settings.string(QLatin1String(key));
    std::optional<MailAccount::BoundedList> decoded;
    if (stored)
        decoded = MailAccount::decodeList(stored->toUtf8(), maxAccounts);
    if (decoded) {
        // Accounts past the limit are held as raw JSON in m_beyond, so encodeStored() can write
        // them back. With 12 decoded and 3 beyond, the note speaks of the first 12 of 15.
        m_accounts = std::move(decoded->accounts);
        m_beyond = std::move(decoded->beyond);
        if (!m_beyond.isEmpty())
            note(QStringLiteral("Velto shows the first %1 of your %2 mail accounts. The others stay in the saved "
                                "list but are not shown.")
                     .arg(m_accounts.size())
                     .arg(m_accounts.size() + m_beyond.size()));
    } else {
        if (stored) {
            // Must come before save() below, which writes over the same settings key. If no copy
            // could be made, the text is held in m_heldList and save() will not write until it has
            // a copy.
            keepAside(stored->toUtf8());
            if (m_keptAside.isEmpty())
                m_heldList = stored->toUtf8();
        }
        m_accounts = DorvaneImport::readDorvaneAccounts(m_places.dorvaneAccountsFile);
        if (m_accounts.size() > maxAccounts) {
            note(QStringLiteral("Velto took over the first %1 of Dorvane's %2 mail accounts.")
                     .arg(maxAccounts)
                     .arg(m_accounts.size()));
            m_accounts.resize(maxAccounts);
        }
        save();
    }
    if (!m_accounts.isEmpty())
        m_selected = m_accounts.first().id;
}

void MailStore::note(const QString &sentence)
{
    m_accountsNote = sentence;
    // Logged once the program has set its hooks, after the store is made.
    QMetaObject::invokeMethod(
        this, [this, sentence] { record(QStringLiteral("mail"), sentence, QString()); }, Qt::QueuedConnection);
}

QString MailStore::fullSentence()
{
    return QStringLiteral("Velto holds up to %1 mail accounts. Remove one to add another.").arg(maxAccounts);
}

// The entries past the limit go back in unchanged behind the shown accounts. Without them the
// first save after loading a long list would erase the accounts that are not shown.
QByteArray MailStore::encodeStored() const
{
    if (m_beyond.isEmpty())
        return MailAccount::encodeList(m_accounts);
    QJsonArray array;
    for (const MailAccount &account : m_accounts)
        array.append(account.toJson());
    for (const QJsonValue &value : m_beyond)
        array.append(value);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void MailStore::keepAside(const QByteArray &unreadable)
{
    // The list that no longer reads goes to a file of its own before anything is written
    // over it, so a person (or a later version) can still recover it.
    Paths::ensurePrivateFolder(m_places.asideFolder);
    // The lambda claims one candidate name. O_EXCL makes the open fail if the name exists, so an
    // earlier kept list is not overwritten, and mode 0600 leaves the file to its owner.
    const PlacedItem placed = placeAtFreeName(
        m_places.asideFolder, QStringLiteral("mailAccounts unreadable.json"), false, [&](const QString &candidate) {
            const int fd = ::open(QFile::encodeName(candidate).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return errorOf(errno);
            // A short write counts as a failure too. It does not set errno, so EIO stands in for
            // the reason.
            const bool written = ::write(fd, unreadable.constData(), size_t(unreadable.size())) == unreadable.size();
            ::close(fd);
            return written ? SystemError{} : errorOf(EIO);
        });
    // Callers learn of the failure from m_keptAside, which stays empty; load() and save() both
    // test it.
    if (placed.error.failed())
        return;
    m_keptAside = placed.path;
    // Said once the program has set its hooks, after the store is made.
    QMetaObject::invokeMethod(
        this,
        [this, path = placed.path] {
            record(QStringLiteral("error"), QStringLiteral("The mail account list could not be read"),
                   QStringLiteral("It was kept in %1").arg(path));
        },
        Qt::QueuedConnection);
}

// Called after each change to the accounts. While m_heldList is set, the changes live in memory
// alone; once a copy has been made the hold is lifted and this same call writes the current list.
void MailStore::save()
{
    // A stored list that could not be read nor kept aside is never written over: it may be
    // the only copy of the person's accounts. Each save tries to keep it aside again.
    if (!m_heldList.isEmpty()) {
        keepAside(m_heldList);
        if (m_keptAside.isEmpty()) {
            // Every further save tries again and may fail again, so the message is limited to one
            // per run by m_heldSaid.
            if (!m_heldSaid) {
                m_heldSaid = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        record(QStringLiteral("error"), QStringLiteral("The mail accounts were not saved"),
                               QStringLiteral("The stored account list could not be read nor kept aside, so it "
                                              "was left as it was; the changes last until Velto quits"));
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        m_heldList.clear();
    }
    m_settings.setString(QLatin1String(key), QString::fromUtf8(encodeStored()));
}

// Emits only on a real change. The id is not checked against the list; an unknown one makes
// selectedAccount() return none.
void MailStore::setSelected(std::optional<QUuid> id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    Q_EMIT selectedChanged();
}

// Returns a copy, which does not follow later edits. Code that waits for something keeps the id
// and asks again, as compose() does.
std::optional<MailAccount> MailStore::account(const QUuid &id) const
{
    for (const MailAccount &account : m_accounts)
        if (account.id == id)
            return account;
    return std::nullopt;
}

std::optional<MailAccount> MailStore::selectedAccount() const
{
    return m_selected ? account(*m_selected) : std::nullopt;
}

QString MailStore::accountName(const QUuid &id) const
{
    const std::optional<MailAccount> found = account(id);
    return found ? found->name : QStringLiteral("Mail");
}

// Returns false and changes nothing when the list is full. The account is in the list and saved
// before it is selected, so a listener to selectedChanged can look it up.
bool MailStore::add(const MailAccount &account)
{
    if (isFull())
        return false;
    m_accounts.append(account);
    save();
    Q_EMIT accountsChanged();
    setSelected(account.id);
    return true;
}

// Finds the account by id and replaces all its fields, so `edited` must carry over those the
// caller did not mean to change, fromDorvane among them. An unknown id changes nothing.
void MailStore::update(const MailAccount &edited)
{
    for (MailAccount &account : m_accounts) {
        if (account.id != edited.id)
            continue;
        // Compared before the old value is overwritten. A rename leaves the open page where it is;
        // a new address reloads it, if there is a page.
        const bool addressChanged = account.url != edited.url;
        account = edited;
        save();
        Q_EMIT accountsChanged();
        if (addressChanged)
            if (MailWebView *view = m_views.value(edited.id))
                loadAddress(view, edited.url);
        return;
    }
}

void MailStore::move(const QUuid &id, int toIndex)
{
    qsizetype from = -1;
    for (qsizetype i = 0; i < m_accounts.size(); ++i)
        if (m_accounts.at(i).id == id)
            from = i;
    if (from < 0)
        return;
    // `toIndex` is the index the account ends at, brought into range. In a list of four, moving
    // the second account to 9 gives 3, and A B C D becomes A C D B. The list holds at least the
    // account found above, so the upper bound is not below zero.
    const qsizetype to = std::clamp<qsizetype>(toIndex, 0, m_accounts.size() - 1);
    if (to == from)
        return;
    m_accounts.move(from, to);
    save();
    Q_EMIT accountsChanged();
}

// Takes the account out of the list and drops its page and state. With `signOut` its cookies and
// folders are erased as well; without it the profile object goes but its files stay on disk.
void MailStore::remove(const MailAccount &account, bool signOut)
{
    // Copied first, because `account` may refer to an element of m_accounts, which the next
    // statement removes.
    const QUuid id = account.id;
    m_accounts.removeIf([&](const MailAccount &a) { return a.id == id; });
    save();
    m_pagesByUse.removeAll(id);
    // A download still running finds no count when it ends and leaves the map alone, so the
    // removed id does not come back.
    m_downloads.remove(id);
    if (MailWebView *view = m_views.take(id)) {
        Q_EMIT webViewRemoved(id);
        view->hide();
        view->setParent(nullptr);
        delete view;
    }
    // Cleared after the view is deleted. Its page is still connected until then, and a late title
    // or loading signal would otherwise leave an entry for an account that is gone.
    m_unread.remove(id);
    m_titles.remove(id);
    m_loading.remove(id);
    // Taken out of the map now but deleted further down: the view had to go first, and the cookie
    // store is still needed for signing out.
    QWebEngineProfile *profile = m_profiles.take(id);
    if (m_selected == id) {
        // The selection moves to the first account left, or to none when the list is empty.
        m_selected = m_accounts.isEmpty() ? std::nullopt : std::optional<QUuid>(m_accounts.first().id);
        Q_EMIT selectedChanged();
    }
    Q_EMIT accountsChanged();
    if (signOut) {
        // Forget the sign-in: the cookies through the engine while the profile lives, then
        // the profile's folders once nothing holds them.
        if (profile)
            profile->cookieStore()->deleteAllCookies();
        const QString data = DorvaneImport::storeFolder(m_places.ownWebsiteDataRoot, id);
        const QString cache = DorvaneImport::storeFolder(m_places.webCacheRoot, id);
        delete profile;
        // Cleared so that the delete at the end of the function, which serves the case without
        // sign-out, does nothing here.
        profile = nullptr;
        QMetaObject::invokeMethod(
            this,
            [data, cache] {
                (void)QtConcurrent::run([data, cache] {
                    // The engine lets go of a deleted profile on its own schedule and may
                    // still write its cookie and storage files after the first removal; the
                    // folders count as gone once they have stayed away for two seconds.
                    QElapsedTimer sinceStart, sinceGone;
                    sinceStart.start();
                    sinceGone.start();
                    // Looks every 100 ms. If a folder comes back after 1.5 seconds it is removed
                    // and the two seconds start anew, so the loop ends after about 3.5. The
                    // 30-second limit ends it even if the folders keep returning.
                    while (sinceGone.elapsed() < 2000 && sinceStart.elapsed() < 30000) {
                        if (QFileInfo::exists(data) || QFileInfo::exists(cache)) {
                            removeItemQuietly(data);
                            removeItemQuietly(cache);
                            sinceGone.restart();
                        }
                        QThread::msleep(100);
                    }
                });
            },
            Qt::QueuedConnection);
    }
    delete profile;
}

// Blocks until the person answers. Returns true if the account was removed by either button, and
// false for Cancel or Escape.
bool MailStore::confirmRemove(const MailAccount &account, QWidget *parent)
{
    PlainMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Remove \u201c%1\u201d from Velto Mail?").arg(account.isolatedName()));
    box.setInformativeText(QStringLiteral("Your mail stays with %1. Choose whether Velto also forgets the sign-in.")
                               .arg(MailProvider::detect(account.url).label()));
    QPushButton *signOut = box.addButton(QStringLiteral("Remove and Sign Out"), QMessageBox::DestructiveRole);
    QPushButton *keep = box.addButton(QStringLiteral("Remove"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter lands on Cancel as well, so a removal takes a deliberate choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == signOut) {
        remove(account, true);
        return true;
    }
    if (box.clickedButton() == keep) {
        remove(account, false);
        return true;
    }
    return false;
}

void MailStore::clearPendingAttachments()
{
    if (m_pendingAttachments.isEmpty())
        return;
    m_pendingAttachments.clear();
    Q_EMIT pendingAttachmentsChanged();
}

// An empty answer tells webView() to leave the engine's agent as it is. That is the case for
// accounts marked fromDorvane; an unset mark counts as not from Dorvane.
QString MailStore::userAgent(const MailAccount &account, const QString &engineAgent)
{
    if (account.fromDorvane.value_or(false))
        return QString();
    // The engine's own agent names Qt WebEngine, which some providers refuse at sign-in;
    // without that word it is the Chromium on Linux it is.
    QString agent = engineAgent;
    // The space before the word goes with it, so "Gecko) QtWebEngine/x Chrome/y" becomes "Gecko)
    // Chrome/y" with a single space.
    static const QRegularExpression qtWord(QStringLiteral("\\s*QtWebEngine/\\S+"));
    agent.remove(qtWord);
    return agent;
}

QWebEngineProfile *MailStore::profile(const QUuid &id) const
{
    return m_profiles.value(id);
}

// Returns the account's page, making it with its profile on the first call and again after
// dropPage(). The store owns both. Each call also marks the page as the one used last, which
// shields it from the next trim.
MailWebView *MailStore::webView(const MailAccount &account)
{
    if (MailWebView *view = m_views.value(account.id)) {
        usePage(account.id);
        return view;
    }
    // Making the page early is traced but not prevented. Callers go through prepareSessions()
    // first, since copying sign-ins into a folder that a live profile is using would clash with
    // it.
    if (!m_sessionsReady)
        debugTrace(QStringLiteral("mail: web view made before Dorvane sign-ins were checked"));

    // One persistent profile per account, named by its id, so each keeps its own cookies.
    auto *profile = new QWebEngineProfile(lowerId(account.id));
    // Paths, cookie policy and agent are set before the page exists, so its first request already
    // uses them.
    profile->setPersistentStoragePath(DorvaneImport::storeFolder(m_places.ownWebsiteDataRoot, account.id));
    profile->setCachePath(DorvaneImport::storeFolder(m_places.webCacheRoot, account.id));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    const QString agent = userAgent(account, profile->httpUserAgent());
    if (!agent.isEmpty())
        profile->setHttpUserAgent(agent);
    connect(profile, &QWebEngineProfile::downloadRequested, this, &MailStore::downloadRequested);
    m_profiles.insert(account.id, profile);

    auto *view = new MailWebView(*this, account.id, profile);
    const QUuid id = account.id;
    // The handlers capture the id, not the account, so they stay right when the account is edited.
    connect(view->page(), &QWebEnginePage::titleChanged, this, [this, id](const QString &title) {
        titleChanged(id, title);
    });
    connect(view->page(), &QWebEnginePage::loadStarted, this, [this, id] { loadingChanged(id, true); });
    connect(view->page(), &QWebEnginePage::loadFinished, this, [this, id] { loadingChanged(id, false); });
    // Entered before loading starts, because accountForWebView() searches this map and the first
    // navigation may already ask for the account.
    m_views.insert(account.id, view);
    usePage(account.id);
    loadAddress(view, account.url);
    return view;
}

// Keeps m_pagesByUse in order with the oldest use first: using A in A B C gives B C A.
void MailStore::usePage(const QUuid &id)
{
    m_pagesByUse.removeAll(id);
    m_pagesByUse.append(id);
    queueTrim();
}

void MailStore::queueTrim()
{
    // One queued trim is enough for several calls, as trimPages() counts the pages anew when it
    // runs.
    if (m_views.size() <= keptPages || m_trimQueued)
        return;
    // From the event loop: the caller may be inside a signal of a page about to be let go.
    m_trimQueued = true;
    QMetaObject::invokeMethod(this, &MailStore::trimPages, Qt::QueuedConnection);
}

// Lets go of the pages used longest ago until keptPages are left. Visible pages and those with a
// running download are passed over, so more may remain; the end of a download queues another trim.
void MailStore::trimPages()
{
    m_trimQueued = false;
    // The one used last stays whatever else holds.
    qsizetype excess = m_views.size() - keptPages;
    // The index moves on only past a page that is kept, since dropPage() shortens the list. With
    // two pages too many in A B C D and A visible, A is passed over, B and C are dropped, and D is
    // not looked at.
    for (qsizetype i = 0; excess > 0 && i < m_pagesByUse.size() - 1;) {
        const QUuid id = m_pagesByUse.at(i);
        const MailWebView *view = m_views.value(id);
        if (view && (view->isVisible() || m_downloads.value(id) > 0)) {
            ++i;
            continue;
        }
        dropPage(id);
        --excess;
    }
}

// Frees the page and profile of an account that stays in the list. The profile's folders are left
// alone, so webView() can build the page again with its stored cookies.
void MailStore::dropPage(const QUuid &id)
{
    m_pagesByUse.removeAll(id);
    MailWebView *view = m_views.take(id);
    if (!view)
        return;
    Q_EMIT webViewRemoved(id);
    // Its title and count are the last known; nothing the page says while it goes counts.
    disconnect(view->page(), nullptr, this, nullptr);
    view->hide();
    view->setParent(nullptr);
    delete view;
    // After the view, whose page uses this profile.
    delete m_profiles.take(id);
    // With the page disconnected no loadFinished will arrive, and the account would otherwise look
    // as if it were loading for good.
    if (m_loading.remove(id))
        Q_EMIT pageStateChanged(id);
}

void MailStore::loadAddress(MailWebView *view, const QString &address)
{
    // An address that is not valid or has no scheme, such as a bare host name, is ignored, and the
    // view keeps what it shows.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    view->loadWithTimeout(url);
}

void MailStore::titleChanged(const QUuid &id, const QString &title)
{
    m_titles.insert(id, title);
    // The count is read from the page title, so it is as fresh as the last title the page set.
    m_unread.insert(id, unreadCountFromTitle(title));
    Q_EMIT pageStateChanged(id);
}

void MailStore::loadingChanged(const QUuid &id, bool loading)
{
    if (loading)
        m_loading.insert(id);
    else
        m_loading.remove(id);
    Q_EMIT pageStateChanged(id);
}

// Accepts the view or its page, because downloads know only the page. The pointer is merely
// compared with the live views, so one that is not among them gives none.
std::optional<MailAccount> MailStore::accountForWebView(const QObject *viewOrPage) const
{
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
        if (it.value() == viewOrPage || it.value()->page() == viewOrPage)
            return account(it.key());
    return std::nullopt;
}

void MailStore::showInbox()
{
    const std::optional<MailAccount> account = selectedAccount();
    if (!account)
        return;
    // Sends an existing page back to its start address. When there is none nothing is made, as
    // webView() loads that address anyway.
    if (MailWebView *view = m_views.value(account->id))
        loadAddress(view, account->url);
}

// Selects the account and offers the files at once, then opens the new-message page when the
// sign-ins are ready. The files replace any still pending and wait until the page asks for files,
// which filesForOpenPanel() answers.
void MailStore::compose(const MailAccount &account, const QStringList &files)
{
    setSelected(account.id);
    m_pendingAttachments = files;
    Q_EMIT pendingAttachmentsChanged();
    const QUuid id = account.id;
    prepareSessions([this, id] {
        // Looked up again, because the account may have been edited or removed while the sign-ins
        // were being copied.
        const std::optional<MailAccount> current = this->account(id);
        if (!current)
            return;
        MailWebView *view = webView(*current);
        // A view made just now is already loading the account's address; this load takes its
        // place. A provider without a new-message page stays at that address.
        if (std::optional<QUrl> page = MailAccount::composeURL(*current, MailProvider::detect(current->url)))
            view->loadWithTimeout(*page);
    });
}

// Hands `done` the visible text of the selected account's page: the main region if the page marks
// one, else the whole body. Without a page `done` gets an empty string before this returns;
// otherwise it is called later, when the script has run.
void MailStore::pageText(const std::function<void(const QString &)> &done)
{
    const std::optional<MailAccount> account = selectedAccount();
    MailWebView *view = account ? m_views.value(account->id) : nullptr;
    if (!view) {
        done(QString());
        return;
    }
    view->page()->runJavaScript(
        QStringLiteral("(document.querySelector('[role=main]') || document.body).innerText"),
        [done](const QVariant &result) {
            done(result.typeId() == QMetaType::QString ? result.toString() : QString());
        });
}

// Runs `done` once the sign-ins are in place: right away if they are, else after the copy that the
// first call starts. Callers must cope with `done` running before this returns. An empty `done`
// just starts the copy.
void MailStore::prepareSessions(const std::function<void()> &done)
{
    if (m_sessionsReady) {
        if (done)
            done();
        return;
    }
    if (done)
        m_sessionWaiters.append(done);
    if (m_sessionsStarted)
        return;
    m_sessionsStarted = true;
    const QList<MailAccount> dorvane = DorvaneImport::readDorvaneAccounts(m_places.dorvaneAccountsFile);
    // Goes ahead even when no accounts match, since the end of the import is what sets
    // m_sessionsReady.
    runSessionImport(DorvaneImport::matchDorvaneAccounts(m_accounts, dorvane));
}

// Copies on a worker thread, with pairs and paths captured by value, and finishes back in the
// store's thread.
void MailStore::runSessionImport(const QList<DorvaneImport::AccountPair> &pairs)
{
    const QString from = m_places.dorvaneWebsiteDataRoot;
    const QString to = m_places.ownWebsiteDataRoot;
    whenFinished(this, QtConcurrent::run([pairs, from, to] { return DorvaneImport::copyDorvaneSignIns(pairs, from, to); }),
                 [this](const QList<QUuid> &copied) {
                     if (!copied.isEmpty()) {
                         // Must come before the waiters run: they make pages, and userAgent()
                         // chooses the agent by the mark set here.
                         markFromDorvane(copied);
                         record(QStringLiteral("mail"), DorvaneImport::broughtOverTitle(int(copied.size())), QString());
                     }
                     m_sessionsReady = true;
                     Q_EMIT sessionsReadyChanged();
                     // The list is emptied before it is walked, and the ready flag is already set,
                     // so a waiter that calls prepareSessions() is served at once and does not
                     // alter the list being read.
                     const QList<std::function<void()>> waiters = std::exchange(m_sessionWaiters, {});
                     for (const std::function<void()> &waiter : waiters)
                         waiter();
                 });
}

// Marks accounts already in m_accounts; ids not found there are ignored. A profile that already
// exists keeps its agent, as webView() sets it only on creation.
void MailStore::markFromDorvane(const QList<QUuid> &ids)
{
    bool changed = false;
    for (const QUuid &id : ids)
        for (MailAccount &account : m_accounts)
            if (account.id == id) {
                account.fromDorvane = true;
                changed = true;
                break;
            }
    save();
    if (changed)
        Q_EMIT accountsChanged();
}

// Adds the Dorvane accounts not yet known here and reports how many were added, which may be 0.
// Waiting for prepareSessions() keeps this copy from running alongside the first one.
void MailStore::importDorvaneAccounts(const std::function<void(int)> &done)
{
    prepareSessions([this, done] {
        // The ids of the saved accounts past maxAccounts count as known too.
        QSet<QUuid> beyond;
        for (const QJsonValue &value : std::as_const(m_beyond))
            beyond.insert(QUuid::fromString(value.toObject().value(QLatin1String("id")).toString()));
        QList<MailAccount> fresh;
        for (const MailAccount &theirs : DorvaneImport::readDorvaneAccounts(m_places.dorvaneAccountsFile)) {
            // Known means the same id, or the same name and address together; an account that
            // shares just one of those two is still added.
            const bool known = beyond.contains(theirs.id)
                               || std::any_of(m_accounts.cbegin(), m_accounts.cend(), [&](const MailAccount &mine) {
                                      return mine.id == theirs.id || (mine.name == theirs.name && mine.url == theirs.url);
                                  });
            if (!known)
                fresh.append(theirs);
        }
        // Only as many as there is room for; their sign-ins are not copied either.
        const qsizetype room = std::max<qsizetype>(0, maxAccounts - m_accounts.size());
        // With room for two and five new accounts, three are counted as left out and `fresh` is
        // cut to the first two.
        m_importLeftOut = int(std::max<qsizetype>(0, fresh.size() - room));
        if (m_importLeftOut > 0) {
            fresh.resize(room);
            note(QStringLiteral("Velto holds up to %1 mail accounts: %2 of Dorvane's accounts were not added.")
                     .arg(maxAccounts)
                     .arg(m_importLeftOut));
            // Emitted even if nothing gets added, because note() has changed the text without a
            // signal of its own.
            Q_EMIT accountsChanged();
        }
        if (fresh.isEmpty()) {
            if (done)
                done(0);
            return;
        }
        QList<DorvaneImport::AccountPair> pairs;
        // Both sides carry the same id, as an account taken over here keeps the one it had in
        // Dorvane.
        for (const MailAccount &account : fresh)
            pairs.append({account.id, account.id});
        const QString from = m_places.dorvaneWebsiteDataRoot;
        const QString to = m_places.ownWebsiteDataRoot;
        whenFinished(this,
                     QtConcurrent::run([pairs, from, to] { return DorvaneImport::copyDorvaneSignIns(pairs, from, to); }),
                     [this, fresh, done](const QList<QUuid> &copied) {
                         // Accounts added meanwhile may have taken some of the room.
                         const QList<MailAccount> taken =
                             fresh.mid(0, std::max<qsizetype>(0, maxAccounts - m_accounts.size()));
                         // Appended before markFromDorvane(), which looks for the ids in
                         // m_accounts and would otherwise mark nothing.
                         m_accounts.append(taken);
                         markFromDorvane(copied);
                         save();
                         Q_EMIT accountsChanged();
                         if (done)
                             done(int(taken.size()));
                     });
    });
}

bool MailStore::dorvaneAccountsFileExists() const
{
    return existsOnDisk(m_places.dorvaneAccountsFile);
}

// True lets the page go there itself; false means the address was dealt with here. Schemes outside
// the web list go to the desktop, whatever caused them. Web addresses leave the page only for a
// clicked link in the main frame, so a redirect through another host, as in many sign-ins, stays
// inside.
bool MailStore::navigationActionPolicy(MailWebView *view, const QUrl &url, bool linkClicked, bool mainFrame)
{
    if (url.isEmpty())
        return true;
    const QString scheme = url.scheme().toLower();
    if (!scheme.isEmpty() && !isWebScheme(scheme)) {
        openOutside(url);
        return false;
    }
    if (!linkClicked || !mainFrame)
        return true;
    const std::optional<MailAccount> account = view ? accountForWebView(view) : std::nullopt;
    if (!account || url.host().isEmpty())
        return true;
    // The account is looked up at each click, so an edited address changes which hosts count as
    // inside without a new page.
    if (hostMatchesDomains(url.host(), account->insideDomains()))
        return true;
    openOutside(url);
    return false;
}

// Answers a page that wants a new window without making one: the account's own hosts load in the
// same view, and other http or https addresses go to the desktop. The rest, such as about:blank,
// are dropped.
void MailStore::openWindowRequest(MailWebView *view, const QUrl &url)
{
    if (url.isEmpty())
        return;
    const std::optional<MailAccount> account = view ? accountForWebView(view) : std::nullopt;
    if (account && !url.host().isEmpty() && hostMatchesDomains(url.host(), account->insideDomains())) {
        view->loadWithTimeout(url);
        return;
    }
    if (url.scheme().toLower().startsWith(QLatin1String("http")))
        openOutside(url);
}

void MailStore::openOutside(const QUrl &url)
{
    // A page's link to a local file is never handed on: opening it could start a program
    // the mail delivered.
    if (url.isLocalFile() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return;
    if (m_urlOpener)
        m_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

// Answers a page's request for files. Pending attachments come first and no dialog appears;
// otherwise the person is asked, and an empty list means they cancelled.
QStringList MailStore::filesForOpenPanel(bool multiple, bool folders)
{
    if (!m_pendingAttachments.isEmpty()) {
        QStringList answer;
        if (multiple)
            answer = std::exchange(m_pendingAttachments, {});
        else
            answer = {m_pendingAttachments.takeFirst()};
        Q_EMIT pendingAttachmentsChanged();
        return answer;
    }
    const QString start = m_panelStartFolder ? m_panelStartFolder() : QString();
    if (m_openPanel)
        return m_openPanel(multiple, folders, start);
    QFileDialog dialog(QApplication::activeWindow(), QString(), start);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Attach"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// Saves a page's download under a free name in the Downloads folder and reports how it ended. A
// request from a page that belongs to no account is cancelled.
void MailStore::downloadRequested(QWebEngineDownloadRequest *download)
{
    const std::optional<MailAccount> from = accountForWebView(download->page());
    if (!from) {
        download->cancel();
        return;
    }
    const QUuid id = from->id;
    const QString folder = m_places.downloadsFolder;
    QString name = download->suggestedFileName();
    if (name.isEmpty())
        name = QStringLiteral("attachment");
    // The name is taken with O_EXCL before the engine writes there, so a file that appears
    // meanwhile is never replaced; the engine then writes over this empty file of ours.
    const PlacedItem placed = placeAtFreeName(folder, name, false, [](const QString &candidate) {
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return errorOf(errno);
        ::close(fd);
        return SystemError{};
    });
    if (placed.error.failed()) {
        download->cancel();
        const QString message = placed.error.message;
        record(QStringLiteral("error"), QStringLiteral("A Mail download failed"), message);
        Q_EMIT downloadFailed(message);
        return;
    }
    // Folder and name must be set before accept(), after which the engine no longer takes them.
    // The name comes from the placed path, as it may differ from the suggested one.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(itemName(placed.path));
    const QString path = placed.path;
    // A page with a download running is not let go: that would end the download.
    m_downloads[id] += 1;
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, path, id] {
        if (!download->isFinished())
            return;
        // Two downloads count 2, then 1, then 0; at 0 the entry goes and the page may be trimmed.
        // The contains() test comes first because remove() may have erased the entry, which
        // operator[] would create again.
        if (m_downloads.contains(id) && --m_downloads[id] <= 0) {
            m_downloads.remove(id);
            queueTrim();
        }
        if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
            record(QStringLiteral("transfer"), QStringLiteral("Saved %1 from Mail").arg(itemName(path)),
                   QStringLiteral("Downloads"), {path});
            Q_EMIT downloadSaved(path);
        } else {
            // Our empty placeholder goes; a part the engine wrote stays for the person.
            QFileInfo left(path);
            if (left.isFile() && left.size() == 0)
                QFile::remove(path);
            const QString message = download->interruptReasonString();
            record(QStringLiteral("error"), QStringLiteral("A Mail download failed"), message);
            Q_EMIT downloadFailed(message);
        }
    });
    download->accept();
}

// A set m_activity takes the entry in place of the shared log, so code that installs one sees all
// that the store reports.
void MailStore::record(const QString &kind, const QString &title, const QString &detail, const QStringList &paths)
{
    if (m_activity)
        m_activity(kind, title, detail, paths);
    else
        ActivityLog::shared().record(kind, title, detail, paths, false);
}

// Must run before the application object is made: Qt reads this attribute when it is constructed.
// Chromium refuses to start as root with its sandbox on, so it is switched off for that user
// alone.
void prepareMailEngine()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Tells whether the keyboard focus of `window` is in a web view. The widget with the focus is
// usually a child of the view, so the search climbs through the parents.
bool isWebViewFirstResponder(QWidget *window)
{
    if (!window)
        return false;
    QWidget *focus = window->focusWidget();
    // Used when the window names no focus widget of its own; the application's counts only if it
    // lies in the same window.
    if (!focus && QApplication::focusWidget() && QApplication::focusWidget()->window() == window)
        focus = QApplication::focusWidget();
    for (QWidget *widget = focus; widget; widget = widget->parentWidget())
        if (qobject_cast<QWebEngineView *>(widget))
            return true;
    return false;
}
