#include "assistant/InfoPanel.h"

#include "assistant/InfoViews.h"
#include "assistant/ItemDetails.h"
#include "browser/BrowserState.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "widgets/PlainLabel.h"

#include <QLabel>
#include <QVBoxLayout>

InfoPanel::InfoPanel(BrowserState *state, AISettings *ai, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_ai(ai)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (state) {
        for (auto changed : {&BrowserState::selectionChanged, &BrowserState::locationChanged, &BrowserState::itemsChanged,
                             &BrowserState::allItemsChanged, &BrowserState::storageGroupsChanged,
                             &BrowserState::storageTotalChanged, &BrowserState::storageFilterChanged,
                             &BrowserState::filterChanged, &BrowserState::remoteChanged,
                             &BrowserState::mailAccountChanged})
            connect(state, changed, this, &InfoPanel::refresh);
        // Redrawn after every file operation and undo, with no change of selection; a folder
        // described is measured again, since what was trashed or moved may have been inside it.
        if (FileOps *ops = state->services().fileOps) {
            connect(ops, &FileOps::generationChanged, this, [this] {
                refresh();
                if (auto *item = qobject_cast<ItemInfo *>(m_content))
                    item->details().remeasure();
            });
        }
    }
    refresh();
}

QString InfoPanel::heading() const
{
    if (auto *item = qobject_cast<ItemInfo *>(m_content))
        return item->nameText();
    if (auto *multi = qobject_cast<MultiInfo *>(m_content))
        return multi->countText();
    if (m_state && qobject_cast<ResultsInfo *>(m_content))
        return ResultsInfoRows::title(*m_state);
    return QStringLiteral("Nothing selected");
}

void InfoPanel::refresh()
{
    if (!m_state)
        return;
    const BrowserState &state = *m_state;
    QString identity;
    QString path;
    std::optional<FileItem> known;
    // Only what the listings already hold is read here; anything more is read off the main thread.
    // What the filter hides is not described, though it stays selected.
    const QSet<QString> &selection = state.shownSelection();
    if (state.showsOtherThanListing()) {
        // A server's folder or a mail page is on screen: the listing behind it is not described.
        identity = QStringLiteral("empty");
    } else if (selection.size() == 1) {
        path = *selection.cbegin();
        known = state.knownItem(path);
        identity = QStringLiteral("item:") + path;
    } else if (!selection.isEmpty()) {
        identity = QStringLiteral("multi");
    } else if (state.location().isFolder()) {
        path = state.location().folderPath();
        identity = QStringLiteral("item:") + path;
    } else if (!state.storageGroups().isEmpty()) {
        identity = QStringLiteral("results");
    } else {
        identity = QStringLiteral("empty");
    }

    if (identity == m_identity && m_content) {
        if (auto *item = qobject_cast<ItemInfo *>(m_content))
            item->setKnownItem(known);
        else if (auto *multi = qobject_cast<MultiInfo *>(m_content))
            multi->refresh();
        else if (auto *results = qobject_cast<ResultsInfo *>(m_content))
            results->refresh();
        return;
    }
    // The old description may be the one whose click led here: it goes once that returns.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_identity = identity;
    if (identity.startsWith(QLatin1String("item:"))) {
        m_content = new ItemInfo(m_state, m_ai, path, known);
    } else if (identity == QLatin1String("multi")) {
        m_content = new MultiInfo(m_state);
    } else if (identity == QLatin1String("results")) {
        m_content = new ResultsInfo(m_state);
    } else {
        auto *placeholder = new PlainLabel(QStringLiteral("Nothing selected"));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setForegroundRole(QPalette::PlaceholderText);
        QFont font = placeholder->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        font.setBold(true);
        placeholder->setFont(font);
        m_content = placeholder;
    }
    m_layout->addWidget(m_content, 1);
}
