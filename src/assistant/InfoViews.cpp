/*
 * Builds the three descriptions of the Info tab: one item, several selected items, and a result
 * list with a row per storage place. Each view lays out its fixed widgets once in its constructor
 * and then calls `refresh`, which can run again at any time and rewrites the texts from the
 * current state. ItemInfo draws from its ItemDetails and follows that object's change signal; the
 * other two read the BrowserState directly and rebuild their variable rows. Clicks that may
 * replace or redraw the view are queued, so the click handler has returned before its widget can
 * go.
 */
#include "assistant/InfoViews.h"

#include "ai/AISettings.h"
#include "ai/ActionPrompts.h"
#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "assistant/ItemDetails.h"
#include "assistant/MarkdownTextView.h"
#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"
#include "core/Formatters.h"
#include "core/IconCache.h"
#include "core/Storage.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"
#include "core/PreviewContent.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A scroll area's one column, with the spacing and padding each view asks for.
QVBoxLayout *columnOf(QScrollArea *area, int spacing)
{
    // The content follows the viewport's width, and with no horizontal bar the wrapping labels
    // grow downwards instead of sideways.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setBackgroundRole(QPalette::Base);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(spacing);
    // The scroll area takes ownership of the content widget, and the column belongs to that
    // widget, so callers have nothing to free.
    area->setWidget(content);
    return column;
}

// `points` is a size against a 13-point body text, scaled to the desktop's own font.
QLabel *textLabel(double points = 0, bool secondary = false)
{
    auto *label = new PlainLabel;
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (points > 0) {
        QFont font = label->font();
        // On a desktop font of 10 points, a size of 26 gives 20 points. Zero skips this and leaves
        // the font as it is.
        font.setPointSizeF(font.pointSizeF() * points / 13);
        label->setFont(font);
    }
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFrame *infoDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QIcon tagDot(TagColor color, bool checked)
{
    // 28 pixels at a ratio of 2 make an icon of 14 by 14 units, the size the tag buttons ask for.
    // The coordinates below are in those units: a 13-unit dot with half a unit of margin.
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TagColors::color(color));
    painter.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    if (checked) {
        QPen pen(Qt::white, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({QPointF(4, 7.2), QPointF(6.2, 9.4), QPointF(10, 4.8)}));
    }
    return QIcon(pixmap);
}

} // namespace

// --- ItemInfo --------------------------------------------------------------------------------

ItemInfo::ItemInfo(BrowserState *state, AISettings *ai, const QString &path, const std::optional<FileItem> &known,
                   QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
    , m_ai(ai ? ai : &AISettings::shared())
    , m_details(new ItemDetails(this))
{
    registerAssistantGlyphs();
    QVBoxLayout *column = columnOf(this, 12);
    m_preview = new PlainLabel;
    m_preview->setFixedHeight(previewHeight);
    // A long line of text must not widen the column: the panel's width rules.
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setBackgroundRole(QPalette::AlternateBase);
    m_preview->setAutoFillBackground(true);
    column->addWidget(m_preview);
    m_name = textLabel();
    QFont headline = m_name->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_name->setFont(headline);
    column->addWidget(m_name);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(5);
    m_grid->setColumnStretch(1, 1);
    // The order here is the order of the grid rows. `refresh` finds a row by its label text, so a
    // label changed here has to change there too.
    for (const char *label : {"Kind", "Size", "Created", "Modified", "Where", "Storage", "From"})
        addFact(QString::fromLatin1(label));
    column->addLayout(m_grid);

    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    // The buttons are stored in this order and later looked up by `int(color)`, so the order of
    // `allCases` must match the enum values.
    for (TagColor color : TagColors::allCases) {
        auto *button = new QToolButton;
        button->setAutoRaise(true);
        button->setIconSize(QSize(14, 14));
        button->setToolTip(plainToolTip(TagColors::rawValue(color)));
        button->setAccessibleName(TagColors::rawValue(color));
        // The property is read at the moment of the click, so it tells what the last `refresh`
        // drew, not what held when the button was made.
        connect(button, &QToolButton::clicked, this, [this, color, button] {
            toggleTag(color, button->property("has").toBool());
        });
        m_tagButtons.append(button);
        tags->addWidget(button);
    }
    m_otherTags = textLabel(0, true);
    m_otherTags->setWordWrap(false);
    tags->addWidget(m_otherTags, 1);
    column->addLayout(tags);
    column->addWidget(infoDivider());

    auto *summaryHeader = new QHBoxLayout;
    auto *sparkles = new PlainLabel;
    sparkles->setPixmap(symbolIcon(QStringLiteral("velto-sparkles"), 14, palette().color(QPalette::Text)).pixmap(14, 14));
    auto *summaryTitle = new PlainLabel(QStringLiteral("AI Summary"));
    QFont semibold = summaryTitle->font();
    semibold.setWeight(QFont::DemiBold);
    summaryTitle->setFont(semibold);
    m_summarize = new QPushButton(QStringLiteral("Summarize"));
    connect(m_summarize, &QPushButton::clicked, m_details, qOverload<>(&ItemDetails::summarize));
    summaryHeader->addWidget(sparkles);
    summaryHeader->addWidget(summaryTitle);
    summaryHeader->addStretch(1);
    summaryHeader->addWidget(m_summarize);
    column->addLayout(summaryHeader);

    m_reading = new QWidget;
    auto *readingRow = new QHBoxLayout(m_reading);
    readingRow->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar;
    // An empty range makes Qt show a busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumSize(48, 10);
    readingRow->addWidget(spinner);
    readingRow->addWidget(textLabel(0, true));
    // Item 0 of the row is the spinner, item 1 the label just added. The cast relies on that
    // order.
    static_cast<QLabel *>(readingRow->itemAt(1)->widget())->setText(QStringLiteral("Reading…"));
    readingRow->addStretch(1);
    column->addWidget(m_reading);
    // The model's text on the answers' bounded path: cut, read off the main thread when long,
    // laid out only where in view, never handed to a rich-text engine. Its lines are kept and
    // only inline Markdown is styled; links open as in the answers, shown first.
    m_summary = new MarkdownTextView(true, nullptr, MarkdownText::Reading::inlineLines);
    column->addWidget(m_summary);

    auto *actions = new QHBoxLayout;
    auto *ask = new QPushButton(QStringLiteral("Ask about this"));
    auto *open = new QPushButton(QStringLiteral("Open"));
    m_reveal = new QPushButton(QStringLiteral("Show in Folder"));
    for (QPushButton *button : {ask, open, m_reveal})
        actions->addWidget(button);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1);

    // The tab goes away with the switch to the Assistant tab; the request follows once the
    // click has returned.
    connect(ask, &QPushButton::clicked, this, [this] {
        // The state pointer and the path are copied because this view may be deleted before the
        // queued call runs. The call uses nothing of `this`, and checks the state again when it
        // starts.
        QPointer<BrowserState> state = m_state;
        const QString path = m_details->path();
        QMetaObject::invokeMethod(
            state.data(),
            [state, path] {
                if (!state)
                    return;
                state->focusAssistant();
                state->agent().explainSelection({path});
            },
            Qt::QueuedConnection);
    });
    connect(open, &QPushButton::clicked, this, [this] {
        // The item can still be unread while only the path is known; the click then does nothing.
        if (m_state && m_details->item())
            m_state->open(*m_details->item());
    });
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (m_state && m_state->handOffs().showInFolder)
            m_state->handOffs().showInFolder({m_details->path()});
    });

    connect(m_details, &ItemDetails::changed, this, &ItemInfo::refresh);
    if (m_ai) {
        // Whether a summary can be asked for depends on these settings, so the button and the
        // summary area follow them while the view is open.
        for (auto changed : {&AISettings::baseURLChanged, &AISettings::modelChanged, &AISettings::apiKeyChanged})
            connect(m_ai, changed, this, &ItemInfo::refresh);
    }
    // The path has to be set before `refresh`, which takes the name, the place and the storage
    // from it.
    m_details->show(path, known);
    refresh();
}

ItemInfo::~ItemInfo()
{
    // Destroying a QFutureWatcher does not cancel its future, so the read is told to stop here.
    // Without a started preview there is nothing to cancel.
    if (m_previewRead)
        m_previewRead->cancel();
}

void ItemInfo::startPreview()
{
    // Needs an item that is present, which `refresh` checks before calling.
    const std::optional<FileItem> &item = m_details->item();
    // The icon is shown at once and stays if no picture or text arrives. A package gets a file's
    // icon, though it is a directory.
    m_preview->setPixmap(IconCache::shared().icon(item->path(), item->isDirectory && !item->isPackage).pixmap(128, 128));
    // A value here also marks the preview as started: `refresh` begins one only while this is
    // empty, so later refreshes do not read the file again.
    m_previewShows = QStringLiteral("icon");
    // A folder's own walk is the size above; a link is shown as the link it is.
    if (item->isSymlink || m_details->isFolder())
        return;
    const qreal scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    m_previewRead = new QFutureWatcher<PreviewData>(this);
    // Connected before `setFuture`, so a result that is ready very early is not missed.
    connect(m_previewRead, &QFutureWatcherBase::resultReadyAt, this,
            [this](int index) { takePreview(m_previewRead->resultAt(index)); });
    // The size is in device pixels: at a scale of 2 the request is for four times `previewHeight`.
    m_previewRead->setFuture(PreviewContent::start(PreviewRequest{item->path(), int(2 * previewHeight * scale), 0}));
}

void ItemInfo::takePreview(const PreviewData &data)
{
    // A result for another path must not be drawn over this item.
    if (data.path != m_details->path())
        return;
    if (!data.image.isNull()) {
        const qreal scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        QPixmap pixmap = QPixmap::fromImage(data.image);
        // The box is in device pixels. Before the first layout the label can be very narrow, so
        // the box is at least as wide as it is high.
        const QSize box = QSize(std::max(m_preview->width(), previewHeight), previewHeight) * scale;
        // Pictures are only ever made smaller; one that fits the box keeps its own pixels.
        if (pixmap.width() > box.width() || pixmap.height() > box.height())
            pixmap = pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Set after scaling, so the picture takes its size in logical units: 400 pixels at a scale
        // of 2 are drawn 200 wide.
        pixmap.setDevicePixelRatio(scale);
        m_preview->setPixmap(pixmap);
        m_previewShows = QStringLiteral("picture");
    } else if ((data.kind == PreviewKind::text || data.kind == PreviewKind::markdown) && !data.text.isEmpty()) {
        // The text is cut to 4000 code units before it is split, so the work stays small however
        // much was read. The first 14 lines remain.
        QStringList lines = data.text.left(4000).split(QLatin1Char('\n')).mid(0, 14);
        for (QString &line : lines) {
            line.replace(QLatin1Char('\t'), QStringLiteral("    "));
            // Measured after tabs became spaces. A line of 60 is kept; one of 61 becomes 59
            // characters and an ellipsis, 60 again.
            if (line.size() > 60)
                line = line.left(59) + QChar(0x2026);
        }
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(mono.pointSizeF() * 0.85);
        m_preview->setFont(mono);
        m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_preview->setMargin(8);
        // Keeps a file that contains markup from being rendered as rich text.
        m_preview->setTextFormat(Qt::PlainText);
        m_preview->setText(lines.join(QLatin1Char('\n')));
        m_previewShows = QStringLiteral("text");
    }
}

const QString &ItemInfo::path() const
{
    return m_details->path();
}

void ItemInfo::setKnownItem(const std::optional<FileItem> &known)
{
    // The path stays the same; only what the listing knows about the item is handed on.
    m_details->show(m_details->path(), known);
}

QLabel *ItemInfo::addFact(const QString &label)
{
    // The index in `m_facts` is also the grid row. `refresh` uses it to find the name label in
    // column 0, so facts must be appended one per row.
    const int row = int(m_facts.size());
    auto *name = new PlainLabel(label);
    QFont small = name->font();
    small.setPointSizeF(11 * small.pointSizeF() / 12);
    name->setFont(small);
    name->setForegroundRole(QPalette::PlaceholderText);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QLabel *value = textLabel();
    value->setFont(small);
    m_grid->addWidget(name, row, 0);
    // This value shares its cell with an icon, so it sits in a nested layout. The name label stays
    // directly in the grid, as in the other rows.
    if (label == QLatin1String("Storage")) {
        auto *box = new QHBoxLayout;
        box->setSpacing(5);
        m_storageIcon = new PlainLabel;
        box->addWidget(m_storageIcon);
        box->addWidget(value, 1);
        m_grid->addLayout(box, row, 1);
    } else {
        m_grid->addWidget(value, row, 1);
    }
    m_facts.append({label, value});
    return value;
}

QString ItemInfo::nameText() const
{
    return m_name->text();
}

QString ItemInfo::fact(const QString &label) const
{
    for (const auto &[name, value] : m_facts) {
        // `isVisibleTo` asks whether the label would show if this view did, so a fact can be read
        // while the tab itself is hidden. A hidden fact reads as empty.
        if (name == label)
            return value->isVisibleTo(this) ? value->text() : QString();
    }
    return {};
}

QString ItemInfo::summaryText() const
{
    return m_summary->isVisibleTo(this) ? m_summary->plainText() : QString();
}

QToolButton *ItemInfo::tagButton(TagColor color) const
{
    // `value` gives null for an index outside the list.
    return m_tagButtons.value(int(color));
}

void ItemInfo::refresh()
{
    const ItemDetails &d = *m_details;
    const std::optional<FileItem> &item = d.item();
    // The first call may come before the item has been read. The preview then waits for a later
    // change that brings one.
    if (item && m_previewShows.isEmpty())
        startPreview();
    // A trash's items folder is the Trash to a person, not "files".
    m_name->setText(isTrashItemsFolder(d.path()) ? QStringLiteral("Trash") : item ? item->name : itemName(d.path()));
    // Writes one fact by its label and hides or shows the name together with the value, so no
    // label is left beside an empty cell.
    const auto set = [this](const QString &label, const QString &text, bool shown = true) {
        for (int row = 0; row < m_facts.size(); ++row) {
            if (m_facts[row].first != label)
                continue;
            QLabel *value = m_facts[row].second;
            value->setText(text);
            value->setVisible(shown);
            if (QLayoutItem *name = m_grid->itemAtPosition(row, 0))
                name->widget()->setVisible(shown);
        }
    };
    set(QStringLiteral("Kind"), item ? item->kind() : QString());
    set(QStringLiteral("Size"), d.sizeText());
    set(QStringLiteral("Created"), formatDate(item ? item->created : std::nullopt));
    set(QStringLiteral("Modified"), formatDate(item ? item->modified : std::nullopt));
    set(QStringLiteral("Where"), ItemInfoText::where(d.path(), Paths::homeFolder()));
    // The classifier from the services comes first, the general rule is the fallback, as for the
    // result rows.
    const Storage storage = m_state && m_state->services().classifyStorage ? m_state->services().classifyStorage(d.path())
                                                                           : Storage::classify(d.path());
    set(QStringLiteral("Storage"), storage.name);
    m_storageIcon->setPixmap(storage.icon().pixmap(14, 14));
    set(QStringLiteral("From"), d.whereFrom().value_or(QString()), d.whereFrom().has_value());

    const QStringList tags = item ? item->tags : QStringList();
    // Tags are written through the file operations and start from the item's present tags, so both
    // must be there.
    const bool canTag = m_state && m_state->services().fileOps && item;
    for (TagColor color : TagColors::allCases) {
        QToolButton *button = m_tagButtons.at(int(color));
        const bool has = tags.contains(TagColors::rawValue(color));
        // The click handler reads this to choose between adding and removing, so it must be set
        // together with the drawn checkmark.
        button->setProperty("has", has);
        button->setIcon(tagDot(color, has));
        button->setEnabled(canTag);
    }
    QStringList others;
    for (const QString &tag : tags) {
        // Tags that match a colour already have a dot; the rest are listed as text behind the
        // dots.
        if (!TagColors::fromRaw(tag))
            others.append(tag);
    }
    m_otherTags->setText(others.join(QStringLiteral(", ")));

    // Without configured settings the button is disabled, and both the progress row and the
    // summary are hidden, even when a summary was made earlier.
    const bool configured = m_ai && m_ai->isConfigured();
    // A failed request offers to try again; "Redo" is for a summary that came.
    m_summarize->setText(!d.summary()        ? QStringLiteral("Summarize")
                         : d.summaryFailed() ? QStringLiteral("Try Again")
                                             : QStringLiteral("Redo"));
    m_summarize->setEnabled(configured && !d.summarizing());
    m_reading->setVisible(configured && d.summarizing());
    // The progress row and the summary exclude each other: while a redo runs, the earlier summary
    // is hidden.
    m_summary->setVisible(configured && !d.summarizing() && d.summary());
    m_summary->setText(d.summary().value_or(QString()));
    m_reveal->setEnabled(m_state && m_state->handOffs().showInFolder);
}

void ItemInfo::toggleTag(TagColor color, bool has)
{
    if (!m_state || !m_state->services().fileOps || !m_details->item())
        return;
    // The item as last read off the main thread, so a tag set elsewhere meanwhile is kept.
    QStringList tags = m_details->item()->tags;
    const QString raw = TagColors::rawValue(color);
    // The operation takes the whole list, so the other tags have to be carried along: removing Red
    // from Red, Work sends just Work. An added tag goes to the end, and not twice.
    if (has)
        tags.removeAll(raw);
    else if (!tags.contains(raw))
        tags.append(raw);
    // No button is redrawn here; the dots change when a later `refresh` sees the item's new tags.
    m_state->services().fileOps->run({FileOp::setTags(m_details->path(), tags)},
                                     has ? QStringLiteral("Remove Tag") : QStringLiteral("Add Tag"));
}

// --- MultiInfo -------------------------------------------------------------------------------

namespace {

// The selected items the pane already knows: the panel never reads the disk on the main thread.
QList<FileItem> knownSelection(const BrowserState &state)
{
    QList<FileItem> items;
    for (const QString &path : state.selectedPaths()) {
        // A path the pane holds no item for is skipped, so it adds neither to the size nor to a
        // kind.
        if (std::optional<FileItem> item = state.knownItem(path))
            items.append(*item);
    }
    return items;
}

} // namespace

MultiInfo::MultiInfo(BrowserState *state, QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
{
    registerAssistantGlyphs();
    QVBoxLayout *column = columnOf(this, 10);
    m_count = new PlainLabel;
    QFont title = m_count->font();
    title.setPointSizeF(title.pointSizeF() * 1.3);
    title.setWeight(QFont::DemiBold);
    m_count->setFont(title);
    m_total = textLabel(0, true);
    column->addWidget(m_count);
    column->addWidget(m_total);
    m_kinds = new QVBoxLayout;
    m_kinds->setSpacing(4);
    column->addLayout(m_kinds);
    column->addWidget(infoDivider());
    // Makes one button and its deferred action. The text also serves as the key by which `button`
    // finds it.
    const auto action = [this, column](const QString &text, std::function<void(BrowserState &)> run) {
        auto *button = new QPushButton(text);
        // The assistant actions switch the panel away from this view: run after the click.
        connect(button, &QPushButton::clicked, this, [this, run] {
            // The state may be gone when the queued call runs, so it is held by a guarded pointer
            // and checked there.
            QPointer<BrowserState> state = m_state;
            QMetaObject::invokeMethod(
                state.data(), [state, run] {
                    if (state)
                        run(*state);
                },
                Qt::QueuedConnection);
        });
        m_buttons.append(button);
        column->addWidget(button);
    };
    // The selection is read when the queued call runs, not when the buttons are made, so one set
    // of buttons serves every later selection.
    action(QStringLiteral("Explain with AI"), [](BrowserState &s) {
        s.focusAssistant();
        s.agent().explainSelection(s.selectedPaths());
    });
    action(QStringLiteral("Rename with AI"), [](BrowserState &s) {
        s.focusAssistant();
        s.agent().send(ActionPrompts::renameSelection());
    });
    action(QStringLiteral("Suggest Tags"), [](BrowserState &s) {
        s.focusAssistant();
        s.agent().send(ActionPrompts::suggestTags());
    });
    action(QStringLiteral("Compress"), [](BrowserState &s) { s.compressSelection(); });
    column->addStretch(1);
    refresh();
}

void MultiInfo::refresh()
{
    if (!m_state)
        return;
    const QList<FileItem> items = knownSelection(*m_state);
    // The count covers the selection that the filter leaves visible, including items whose details
    // are not known.
    m_count->setText(formatCounted(m_state->shownSelection().size(), QStringLiteral("item"), QStringLiteral("items")));
    m_total->setText(byteFormatter().string(MultiInfoFigures::filesTotal(items)) + QStringLiteral(" (files only)"));
    // `takeAt` hands the layout item over to the caller. Deleting a layout does not delete the
    // widgets in it, so the labels go first, then their cells, then the row. For the stretch,
    // `widget()` is null and deleting it does nothing.
    while (QLayoutItem *old = m_kinds->takeAt(0)) {
        if (QLayout *row = old->layout()) {
            while (QLayoutItem *cell = row->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete old;
    }
    const QList<QPair<QString, int>> counts = MultiInfoFigures::kindCounts(items);
    // The counts come sorted, so the cut keeps the most frequent kinds. With fewer than eight,
    // `mid` returns them all.
    for (const auto &[kind, count] : counts.mid(0, MultiInfoFigures::shownKinds)) {
        auto *row = new QHBoxLayout;
        auto *name = new PlainLabel(kind);
        auto *number = new PlainLabel(QString::number(count));
        number->setForegroundRole(QPalette::PlaceholderText);
        for (QLabel *label : {name, number}) {
            QFont font = label->font();
            font.setPointSizeF(12 * font.pointSizeF() / 13);
            label->setFont(font);
        }
        // `kindRows` reads the name at position 0 and the number at position 2, with the stretch
        // between them, so this order must stay.
        row->addWidget(name);
        row->addStretch(1);
        row->addWidget(number);
        m_kinds->addLayout(row);
    }
}

QString MultiInfo::countText() const
{
    return m_count->text();
}

QString MultiInfo::totalText() const
{
    return m_total->text();
}

QStringList MultiInfo::kindRows() const
{
    QStringList rows;
    for (int i = 0; i < m_kinds->count(); ++i) {
        // Relies on `refresh` filling this layout with rows only, each of them a layout.
        QLayout *row = m_kinds->itemAt(i)->layout();
        rows.append(static_cast<QLabel *>(row->itemAt(0)->widget())->text() + QStringLiteral(": ")
                    + static_cast<QLabel *>(row->itemAt(2)->widget())->text());
    }
    return rows;
}

QPushButton *MultiInfo::button(const QString &title) const
{
    // The match is on the exact button text; an unknown title gives null.
    for (QPushButton *button : m_buttons) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// --- ResultsInfo -----------------------------------------------------------------------------

namespace {

// One storage place of the results: icon, name, detail line, a checkmark while it is the
// filter, and its share of the results' bytes as a bar. The whole face takes the click.
class StorageRowButton : public QAbstractButton
{
public:
    // The row is copied and not updated afterwards: new figures or another filter mean a new
    // button, which `ResultsInfo::refresh` makes.
    StorageRowButton(const ResultsInfoRows::Row &row, qint64 total, bool chosen)
        : m_row(row), m_total(total), m_chosen(chosen)
    {
        setToolTip(plainToolTip(QStringLiteral("Show only results on ") + row.storage.name));
        setAccessibleName(row.storage.name);
        setCursor(Qt::PointingHandCursor);
        // The height stays at the size hint while the width fills the column.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height adds up to 56. It has to leave room for what `paintEvent` places: the padding of
    // 10 above and below, the icon of 22 and the bar of 5.
    QSize sizeHint() const override { return {200, 10 + 22 + 5 + 5 + 10 + 4}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_chosen ? palette().color(QPalette::Highlight) : palette().color(QPalette::Text);
        // A low opacity lets the panel's background through, so the text stays readable in both
        // states.
        fill.setAlphaF(m_chosen ? 0.12 : 0.04);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(face, 9, 9);

        const QRectF inner = face.adjusted(10, 10, -10, -10);
        m_row.storage.icon().paint(&p, QRect(int(inner.left()), int(inner.top()), 22, 22));
        QFont nameFont = font();
        nameFont.setPointSizeF(nameFont.pointSizeF() * 12.5 / 13);
        nameFont.setWeight(QFont::Medium);
        QFont detailFont = font();
        detailFont.setPointSizeF(detailFont.pointSizeF() * 10.5 / 13);
        // The icon is 22 wide, which leaves a gap of 8 before the text.
        const double textLeft = inner.left() + 30;
        // The chosen row gives up 22 on the right: 16 for the checkmark and 6 between it and the
        // text. Longer names are elided there.
        const double textRight = inner.right() - (m_chosen ? 22 : 0);
        p.setPen(palette().color(QPalette::Text));
        p.setFont(nameFont);
        const QFontMetricsF nameMetrics(nameFont);
        // `drawText` with a point takes the baseline, so the ascent is added to place the top of
        // the text level with the icon.
        p.drawText(QPointF(textLeft, inner.top() + nameMetrics.ascent()),
                   nameMetrics.elidedText(m_row.storage.name, Qt::ElideRight, textRight - textLeft));
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.setFont(detailFont);
        const QFontMetricsF detailMetrics(detailFont);
        // The second line starts one name height lower, so it moves along with the desktop's font.
        p.drawText(QPointF(textLeft, inner.top() + nameMetrics.height() + detailMetrics.ascent()),
                   detailMetrics.elidedText(ResultsInfoRows::detailLine(m_row), Qt::ElideRight, textRight - textLeft));
        if (m_chosen)
            paintSymbol(p, QStringLiteral("emblem-ok"),
                                 QRectF(inner.right() - 16, inner.top() + 3, 16, 16), palette().color(QPalette::Highlight));

        // The track lies on the bottom edge of the padded area and spans its whole width, which
        // stands for all the rows' bytes.
        const QRectF track(inner.left(), inner.bottom() - 5, inner.width(), 5);
        QColor trackColour = palette().color(QPalette::Text);
        trackColour.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(trackColour);
        p.drawRoundedRect(track, 2.5, 2.5);
        QRectF bar = track;
        // `barWidth` returns at least 4, so on a track only 3 wide the limit keeps the bar from
        // sticking out.
        bar.setWidth(std::min(track.width(), ResultsInfoRows::barWidth(m_row, m_total, track.width())));
        p.setBrush(ResultsInfoRows::barColor(m_row.storage));
        p.drawRoundedRect(bar, 2.5, 2.5);
    }

private:
    ResultsInfoRows::Row m_row;
    qint64 m_total;
    bool m_chosen;
};

} // namespace

ResultsInfo::ResultsInfo(BrowserState *state, QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
{
    registerAssistantGlyphs();
    QVBoxLayout *column = columnOf(this, 14);
    auto *header = new QVBoxLayout;
    header->setSpacing(2);
    m_title = textLabel();
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_header = textLabel(0, true);
    header->addWidget(m_title);
    header->addWidget(m_header);
    column->addLayout(header);
    // Stays empty here; the `refresh` at the end of the constructor fills it, between the header
    // and the footer.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    column->addLayout(m_rows);
    auto *footer = textLabel(0, true);
    QFont small = footer->font();
    small.setPointSizeF(small.pointSizeF() * 10.5 / 13);
    footer->setFont(small);
    footer->setText(QStringLiteral("Click a storage to show only its files."));
    column->addWidget(footer);
    column->addStretch(1);
    refresh();
}

void ResultsInfo::refresh()
{
    if (!m_state)
        return;
    m_title->setText(ResultsInfoRows::title(*m_state));
    m_header->setText(ResultsInfoRows::headerLine(*m_state));
    // The old buttons go once control is back in the event loop, so one that is still handling an
    // event is not destroyed under it. The list is cleared at once and then holds the new buttons
    // alone.
    for (QAbstractButton *button : std::as_const(m_rowButtons))
        button->deleteLater();
    m_rowButtons.clear();
    const QList<ResultsInfoRows::Row> rows = ResultsInfoRows::rows(*m_state);
    // Summed over all rows before any button is made, because each bar is a share of this total.
    const qint64 total = ResultsInfoRows::barTotal(rows);
    for (const ResultsInfoRows::Row &row : rows) {
        // An unset filter equals no id, so no row is then marked as chosen.
        auto *button = new StorageRowButton(row, total, m_state->storageFilter() == row.storage.id);
        // The storage is copied into the handler, so the queued call does not depend on this
        // button, which a refresh may replace in the meantime.
        connect(button, &QAbstractButton::clicked, this, [this, storage = row.storage] {
            // The filter's change redraws this view: the click must return first.
            QPointer<BrowserState> state = m_state;
            // With `this` as the context, the call is dropped if the view is destroyed first.
            QMetaObject::invokeMethod(
                this, [state, storage] {
                    if (state)
                        ResultsInfoRows::toggleStorageFilter(*state, storage);
                },
                Qt::QueuedConnection);
        });
        m_rows->addWidget(button);
        m_rowButtons.append(button);
    }
}

QString ResultsInfo::headerText() const
{
    return m_header->text();
}

QList<QAbstractButton *> ResultsInfo::rowButtons() const
{
    // These pointers hold until the next `refresh`, which replaces the buttons.
    return m_rowButtons;
}
