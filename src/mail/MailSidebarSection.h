#pragma once

#include "mail/MailAccount.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class BrowserState;
class MailStore;
class QMenu;
class QWidget;
class Settings;

// The sidebar's "Mail" section: "Set Up Mail" while there are no accounts, else one row per
// account, each a pane location that shows the account inline; files dropped on an account
// that can start a message start one with them attached; a context menu opens, edits, adds,
// imports and removes accounts. The sidebar draws the rows and asks here; the rows follow
// the store (`changed`). Whether the section is expanded is kept in "sidebarMail". Main thread.
class MailSidebarSection : public QObject
{
    Q_OBJECT

public:
    struct Row
    {
        QString tag; // "mail:" + the account id
        QString title;
        QIcon icon;
        int unread = 0; // 0: no badge
        QString toolTip;
        bool takesDrops = false;
    };

    MailSidebarSection(MailStore &store, Settings &settings, QObject *parent = nullptr);

    static QString header() { return QStringLiteral("Mail"); }
    static QString tagPrefix() { return QStringLiteral("mail:"); }
    static QString tag(const QUuid &account);
    // The account of a "mail:" tag; the all-zero id when the rest is no UUID; none for
    // another tag.
    static std::optional<QUuid> accountOfTag(const QString &tag);

    QList<Row> rows() const;
    bool expanded() const;
    void setExpanded(bool expanded);

    // A drop on the account of `tag`: the attachable files start a message in it, shown in
    // the pane. False (nothing changes) for folders only, a tag of no account, or an
    // account whose provider has no new-message page.
    bool dropFiles(BrowserState &state, const QString &tag, const QStringList &paths);
    // The context menu of the row `tag`; `parent` places the sheets and the question.
    void fillMenu(QMenu &menu, BrowserState &state, const QString &tag, QWidget *parent);
    // Asks, then removes the account; a pane showing it goes back to where it was.
    void remove(BrowserState &state, const MailAccount &account, QWidget *parent);

    MailStore &store() const { return m_store; }

    // The process's section on the shared store, when the program installed mail; null
    // otherwise (the sidebar then has no Mail section).
    static MailSidebarSection *shared();
    static void installShared(MailSidebarSection *section);

Q_SIGNALS:
    void changed();

private:
    MailStore &m_store;
    Settings &m_settings;
};
