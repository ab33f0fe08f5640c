/*
 * Shows one item as a panel with a picture or icon, the first lines of a text, the name, kind,
 * size and dates, and two buttons. setItem() fills in the text at once and starts a background
 * read; take() later puts in the picture, text or folder note that the read brought. A running
 * number, m_ticket, ties each result to the item it was asked for, so a late one cannot overwrite
 * a newer item. m_picturePath is set only while a real picture is shown, and decides whether the
 * next item starts with its icon.
 */
#include "views/ColumnPreview.h"

#include "browser/BrowserState.h"
#include "core/DirCache.h"
#include "core/Formatters.h"
#include "core/IconCache.h"
#include "widgets/PlainLabel.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFutureWatcher>

namespace {

constexpr int textHeadLines = 18;
constexpr int textHeadColumns = 60;

// Plain text format matters here: tag names go through this label, and markup in them must not be
// rendered. The label has no parent until the caller adds it to a layout.
QLabel *detailLabel(const QString &text, bool secondary)
{
    auto *label = new PlainLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(11);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The first lines of a text, each cut to a width the column can show.
QString headOf(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n')).mid(0, textHeadLines);
    for (QString &line : lines) {
        // Tabs are widened before the length is checked, so the limit counts the spaces that are
        // shown.
        line.replace(QLatin1Char('\t'), QStringLiteral("    "));
        // A line of 61 characters becomes 59 plus the ellipsis, 60 in all; one of exactly 60 stays
        // whole.
        if (line.size() > textHeadColumns)
            line = line.left(textHeadColumns - 1) + QChar(0x2026);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ColumnPreview::ColumnPreview(BrowserState &state, QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
    , m_loader(&PreviewContent::start)
{
    setObjectName(QStringLiteral("preview"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard stays with the column browser; the buttons below refuse the focus for the same
    // reason.
    setFocusPolicy(Qt::NoFocus);

    auto *content = new QWidget;
    content->setBackgroundRole(QPalette::Base);
    content->setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);

    m_picture = new PlainLabel;
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumHeight(pictureSize / 2);
    // The label owns the effect. It stays attached for good and is switched off for icons by a
    // transparent colour.
    m_shadow = new QGraphicsDropShadowEffect(m_picture);
    m_shadow->setBlurRadius(8);
    m_shadow->setOffset(0, 2);
    m_picture->setGraphicsEffect(m_shadow);
    stack->addWidget(m_picture, 0, Qt::AlignHCenter);

    m_textHead = new PlainLabel;
    m_textHead->setTextFormat(Qt::PlainText);
    m_textHead->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_textHead->setFrameShape(QFrame::StyledPanel);
    m_textHead->setContentsMargins(6, 4, 6, 4);
    m_textHead->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textHead->setBackgroundRole(QPalette::AlternateBase);
    m_textHead->setAutoFillBackground(true);
    m_textHead->hide();
    stack->addWidget(m_textHead);

    m_name = new PlainLabel;
    QFont nameFont = m_name->font();
    nameFont.setPointSizeF(13);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_name);

    m_kind = detailLabel(QString(), true);
    m_kind->setAlignment(Qt::AlignCenter);
    m_kind->setWordWrap(true);
    stack->addWidget(m_kind);
    m_note = detailLabel(QString(), true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->hide();
    stack->addWidget(m_note);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);

    m_details = new QGridLayout;
    m_details->setHorizontalSpacing(8);
    m_details->setVerticalSpacing(4);
    stack->addLayout(m_details);

    m_open = new QPushButton(QStringLiteral("Open"));
    m_previewButton = new QPushButton(QStringLiteral("Preview"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *button : {m_open, m_previewButton}) {
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    stack->addLayout(buttons);
    stack->addStretch(1);
    setWidget(content);

    connect(m_open, &QPushButton::clicked, this, [this] {
        // There is no item until the first setItem().
        if (m_item)
            m_state.open(*m_item);
    });
    connect(m_previewButton, &QPushButton::clicked, this, [this] {
        if (m_item)
            m_state.setPreview(m_item->path());
    });
}

ColumnPreview::~ColumnPreview()
{
    stopLoading();
}

// Disconnecting comes first, so no result can reach take() any more; cancel() need not stop work
// already running. deleteLater() is used because this may run while the watcher is still
// delivering a signal. Calling it with nothing loading does nothing.
void ColumnPreview::stopLoading()
{
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->cancel();
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
}

// Has three outcomes: nothing when path, modification date and tags all match; new labels only
// when just the tags differ; and otherwise new labels plus a new read.
void ColumnPreview::setItem(const FileItem &item)
{
    if (m_item && m_item->path() == item.path() && m_item->modified == item.modified && m_item->tags == item.tags)
        return;
    // Must be worked out before m_item is overwritten on the next line.
    const bool sameFile = m_item && m_item->path() == item.path() && m_item->modified == item.modified;
    m_item = item;

    m_name->setText(item.name);
    const QString size = item.size ? byteFormatter().string(*item.size) : QStringLiteral("--");
    m_kind->setText(item.kind() + QStringLiteral(" · ") + size);
    while (QLayoutItem *row = m_details->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both have to go or the old labels
        // would stay on screen.
        delete row->widget();
        delete row;
    }
    QList<std::pair<QString, QString>> rows{{QStringLiteral("Created"), formatDate(item.created)},
                                            {QStringLiteral("Modified"), formatDate(item.modified)}};
    if (!item.tags.isEmpty())
        rows.append({QStringLiteral("Tags"), item.tags.join(QStringLiteral(", "))});
    for (int i = 0; i < rows.size(); ++i) {
        m_details->addWidget(detailLabel(rows.at(i).first, true), i, 0, Qt::AlignLeft | Qt::AlignTop);
        QLabel *value = detailLabel(rows.at(i).second, false);
        value->setWordWrap(true);
        m_details->addWidget(value, i, 1, Qt::AlignLeft | Qt::AlignTop);
    }
    m_details->setColumnStretch(1, 1);
    if (sameFile)
        return; // only the tags changed

    // The picture asked at twice its largest size, in device pixels.
    stopLoading();
    const int ticket = ++m_ticket;
    // A picture already on show stays until the new result arrives, which avoids a flash of the
    // icon between two pictures.
    if (!m_picturePath)
        showIcon();
    m_note->hide();
    const qreal scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    m_watcher = new QFutureWatcher<PreviewData>(this);
    connect(m_watcher, &QFutureWatcherBase::resultReadyAt, this, [this, ticket](int index) {
        if (m_watcher)
            take(ticket, m_watcher->resultAt(index));
    });
    // The future is set after the signal is connected, so a result that is ready at once is not
    // missed.
    m_watcher->setFuture(m_loader(PreviewRequest{item.path(), int(2 * pictureSize * scale), 0}));
}

// Clearing m_picturePath records that no real picture is shown, so the next item gets its icon at
// once.
void ColumnPreview::showIcon()
{
    m_picturePath.reset();
    if (!m_item)
        return;
    m_picture->setPixmap(IconCache::shared().icon(m_item->path()).pixmap(128, 128));
    m_shadow->setColor(Qt::transparent);
}

// Puts in the result of a read. An image wins and ends the work; otherwise the icon returns, with
// a text head for non-empty text or Markdown, or a summary for a folder. Other kinds keep the icon
// alone.
void ColumnPreview::take(int ticket, const PreviewData &data)
{
    // A read for an earlier item (or an earlier state of this one) is dropped.
    if (ticket != m_ticket || !m_item || data.path != m_item->path())
        return;
    m_textHead->hide();
    m_note->hide();
    if (!data.image.isNull()) {
        const qreal scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        QPixmap pixmap = QPixmap::fromImage(data.image);
        const QSize box = QSize(pictureSize, pictureSize) * scale;
        // Larger images are scaled down to the box; smaller ones are left as they are and not
        // blown up.
        if (pixmap.width() > box.width() || pixmap.height() > box.height())
            pixmap = pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Makes Qt draw at the logical size: at a scale of 2, an image 2 * pictureSize pixels wide
        // takes up pictureSize on screen.
        pixmap.setDevicePixelRatio(scale);
        m_picture->setPixmap(pixmap);
        QColor shadow(Qt::black);
        shadow.setAlphaF(0.18);
        m_shadow->setColor(shadow);
        m_picturePath = data.path;
        return;
    }
    showIcon();
    if ((data.kind == PreviewKind::text || data.kind == PreviewKind::markdown) && !data.text.isEmpty()) {
        m_textHead->setText(headOf(data.text));
        m_textHead->show();
    } else if (data.kind == PreviewKind::folder && data.folder) {
        m_note->setText(PreviewContent::folderSummary(*data.folder));
        m_note->show();
    }
}

QString ColumnPreview::nameText() const
{
    return m_name->text();
}

QString ColumnPreview::kindText() const
{
    return m_kind->text();
}

QString ColumnPreview::noteText() const
{
    // isVisibleTo asks whether the label itself is hidden within the panel, so the answer holds
    // even while the whole panel is not shown. The note comes before the text head.
    return m_note->isVisibleTo(this) ? m_note->text() : (m_textHead->isVisibleTo(this) ? m_textHead->text() : QString());
}

QStringList ColumnPreview::detailRows() const
{
    QStringList rows;
    for (int row = 0; row < m_details->rowCount(); ++row) {
        QLayoutItem *label = m_details->itemAtPosition(row, 0);
        QLayoutItem *value = m_details->itemAtPosition(row, 1);
        // A QGridLayout does not lower its row count when items are taken out. After an item with
        // tags, one without still reports three rows, and the empty third is skipped here.
        if (label && value)
            rows.append(qobject_cast<QLabel *>(label->widget())->text() + QStringLiteral(": ")
                        + qobject_cast<QLabel *>(value->widget())->text());
    }
    return rows;
}
