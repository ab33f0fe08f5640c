#include "assistant/InfoPanel.h"

#include "browser/BrowserState.h"
#include "core/Formatters.h"
#include "platform/Paths.h"
#include "window/WindowTitles.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *factLabel()
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

InfoPanel::InfoPanel(BrowserState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_heading = new QLabel;
    QFont big = m_heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    m_heading->setFont(big);
    m_heading->setWordWrap(true);
    m_kind = factLabel();
    m_size = factLabel();
    m_modified = factLabel();
    m_where = factLabel();
    m_facts = new QFormLayout;
    m_facts->setLabelAlignment(Qt::AlignRight);
    m_facts->addRow(QStringLiteral("Kind"), m_kind);
    m_facts->addRow(QStringLiteral("Size"), m_size);
    m_facts->addRow(QStringLiteral("Modified"), m_modified);
    m_facts->addRow(QStringLiteral("Where"), m_where);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(m_heading);
    layout->addLayout(m_facts);
    layout->addStretch(1);

    if (state) {
        for (auto changed : {&BrowserState::selectionChanged, &BrowserState::locationChanged,
                             &BrowserState::statusTextChanged, &BrowserState::itemsChanged})
            connect(state, changed, this, &InfoPanel::refresh);
    }
    refresh();
}

QString InfoPanel::heading() const
{
    return m_heading->text();
}

void InfoPanel::refresh()
{
    if (!m_state)
        return;
    // Only what the listings already hold (the tree's and the columns' subfolders too): the
    // panel never reads the disk on the main thread.
    std::optional<FileItem> one;
    if (m_state->selection().size() == 1)
        one = m_state->knownItem(*m_state->selection().cbegin());
    if (one) {
        m_heading->setText(one->name);
        m_kind->setText(one->kind());
        m_size->setText(one->size ? byteFormatter().string(*one->size) : QStringLiteral("--"));
        m_modified->setText(formatDate(one->modified));
        m_where->setText(Paths::abbreviatedWithTilde(parentFolder(one->path())));
    } else {
        m_heading->setText(browserTitle(*m_state));
        m_kind->setText(m_state->location().isFolder() ? QStringLiteral("Folder") : QStringLiteral("Results"));
        m_size->setText(m_state->statusText());
        m_modified->setText(QString());
        m_where->setText(browserSubtitle(*m_state));
    }
    const bool facts = one.has_value();
    m_facts->setRowVisible(m_modified, facts);
    if (auto *label = qobject_cast<QLabel *>(m_facts->labelForField(m_size)))
        label->setText(facts ? QStringLiteral("Size") : QStringLiteral("Contents"));
}
