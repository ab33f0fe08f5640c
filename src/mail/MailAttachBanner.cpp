/*
 * Tells the person which files are waiting to be attached and lets them call it off. The store
 * owns the list and the banner keeps no copy: cancel() only clears it there, and the store's
 * change signal leads back to refresh(), which sets wording and visibility.
 */
#include "mail/MailAttachBanner.h"

#include "mail/MailStore.h"
#include "platform/IconTheme.h"
#include "widgets/PlainLabel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

MailAttachBanner::MailAttachBanner(MailStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setAutoFillBackground(true);
    QPalette tinted = palette();
    QColor accent = tinted.color(QPalette::Highlight);
    // A tenth of the highlight colour's opacity gives a light tint. It goes into the Window role
    // because that is what autoFillBackground paints with.
    accent.setAlphaF(0.1);
    tinted.setColor(QPalette::Window, accent);
    setPalette(tinted);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(8);
    auto *clip = new PlainLabel;
    clip->setPixmap(IconTheme::icon({QStringLiteral("mail-attachment"), QStringLiteral("mail-attachment-symbolic")})
                        .pixmap(16, 16));
    m_text = new PlainLabel;
    m_text->setWordWrap(true);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setFlat(true);
    cancelButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(clip);
    layout->addWidget(m_text, 1);
    layout->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &MailAttachBanner::cancel);
    connect(&store, &MailStore::pendingAttachmentsChanged, this, &MailAttachBanner::refresh);
    // Files may already be waiting when the banner is made, and no signal would announce them.
    refresh();
}

// Names the file when there is just one, without its folder: “/tmp/a.pdf” shows as “a.pdf”. Other
// numbers show as a count.
QString MailAttachBanner::text(const QStringList &files)
{
    const QString what = files.size() == 1
                             ? QString(QStringLiteral("“") + QFileInfo(files.first()).fileName() + QStringLiteral("”"))
                             : QString(QString::number(files.size()) + QStringLiteral(" files"));
    return QStringLiteral("Click the paperclip (Attach) in the message: Velto fills in ") + what
           + QStringLiteral(" for you.");
}

QString MailAttachBanner::shownText() const
{
    return m_text->text();
}

void MailAttachBanner::cancel()
{
    m_store.clearPendingAttachments();
}

void MailAttachBanner::refresh()
{
    const QStringList files = m_store.pendingAttachments();
    // An empty list leaves the old wording in place, since the banner is hidden next and “0 files”
    // should not appear.
    if (!files.isEmpty())
        m_text->setText(text(files));
    // Never shown as a window of its own before a host takes it in.
    if (files.isEmpty())
        hide();
    else if (parentWidget())
        show();
}
