/*
 * Stacks a symbol, a title and a wrapped description in the middle of the widget and refills them
 * through setContent(). The labels are created without a parent and belong to the widget once its
 * layout takes them in. Title and description live only in their labels, where the getters read
 * them back; the symbol's names are kept separately, since a pixmap can't return them.
 */
#include "widgets/ContentUnavailableView.h"

#include "platform/IconTheme.h"
#include "widgets/PlainLabel.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(QWidget *parent)
    : QWidget(parent)
{
    m_icon = new PlainLabel;
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new PlainLabel;
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_description = new PlainLabel;
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_description->setMaximumWidth(440);

    auto *layout = new QVBoxLayout(this);
    // Matches the stretch at the end: the two share the spare height, which keeps the group
    // centred vertically.
    layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // Centred through stretches, not an alignment flag: a flag keeps the layout from asking
    // the wrapped label its height for the width it gets, and a new text was cut short.
    auto *description = new QHBoxLayout;
    description->addStretch(1);
    description->addWidget(m_description);
    description->addStretch(1);
    layout->addLayout(description);
    layout->addStretch(1);
}

void ContentUnavailableView::setContent(const QString &title, const QStringList &symbol, const QString &description)
{
    // Compared first, so a change of text alone doesn't look up and render the icon again.
    if (symbol != m_symbol) {
        m_symbol = symbol;
        m_icon->setPixmap(IconTheme::icon(symbol).pixmap(QSize(48, 48), devicePixelRatioF(), QIcon::Disabled));
    }
    m_title->setText(title);
    m_description->setText(description);
    // A hidden label takes no room, so without a description the symbol and title are centred by
    // themselves.
    m_description->setVisible(!description.isEmpty());
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}
