/*
 * Draws the command palette over a tab and turns keys and clicks into calls on the CommandPalette
 * it owns. Typed text goes to setQuery; when the palette reports a new list, the rows are rebuilt
 * first and the panel is then measured and placed again. PaletteRows holds just positions in the
 * palette's list, and the delegate looks up the items behind them at each paint, so those
 * positions must be rebuilt whenever the list is. The keyboard stays in the search field, whose
 * events pass through an event filter that handles navigation, running and closing. The same
 * filter follows the tab's size.
 */
#include "search/CommandPaletteView.h"

#include "assistant/AssistantGlyphs.h"
#include "browser/BrowserState.h"
#include "core/IconCache.h"
#include "search/CommandPalette.h"
#include "shell/KeyBindings.h"
#include "widgets/PlainLabel.h"
#include "widgets/SymbolIcon.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// One line of the list: a section heading or a row of the palette.
struct PaletteLine
{
    bool heading = false;
    // For sections A, A, B the lines are heading 0, row 0, row 1, heading 2, row 2, so a heading
    // shares its number with the row under it.
    int item = -1; // the row's position in the palette's list; for a heading the row below it
};

// Flattens the palette's list into lines, adding a heading wherever the section changes. Lines
// refer to items by position, so they are valid just for the list they were built from.
class PaletteRows : public QAbstractListModel
{
public:
    explicit PaletteRows(CommandPalette &palette, QObject *parent)
        : QAbstractListModel(parent)
        , m_palette(palette)
    {
        rebuild();
    }

    // A list of at most a few dozen rows, replaced as a whole whenever the palette rebuilds it.
    void rebuild()
    {
        // A full reset makes the view drop its cached layout and measure the lines again, which it
        // needs because headings and rows differ in height.
        beginResetModel();
        m_lines.clear();
        const QList<PaletteItem> &items = m_palette.list();
        for (int i = 0; i < items.size(); ++i) {
            // The first row has no predecessor to compare with, so it gets a heading
            // unconditionally. A section whose rows were not adjacent would get a heading for each
            // run of them.
            if (i == 0 || items.at(i).section != items.at(i - 1).section)
                m_lines.append({true, i});
            m_lines.append({false, i});
        }
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    // Nothing is offered through roles: the delegate reads lines and items directly.
    QVariant data(const QModelIndex &, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Headings get no flags at all, which leaves them neither enabled nor selectable.
        return index.isValid() && !m_lines.at(index.row()).heading ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    const PaletteLine &line(int row) const { return m_lines.at(row); }
    // Turns a position in the palette's list into a line number, skipping headings because they
    // carry the same position as the row below. Gives -1 when no line matches, as for the
    // palette's index of -1.
    int lineOfItem(int item) const
    {
        for (int row = 0; row < m_lines.size(); ++row) {
            if (!m_lines.at(row).heading && m_lines.at(row).item == item)
                return row;
        }
        return -1;
    }
    CommandPalette &palette() const { return m_palette; }

private:
    CommandPalette &m_palette;
    QList<PaletteLine> m_lines;
};

namespace {

QFont sized(const QFont &base, double points, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Measures and paints the lines. The margins in sizeHint and paint must agree: a change to one
// without the other clips text or leaves gaps.
class PaletteDelegate : public QStyledItemDelegate
{
public:
    PaletteDelegate(PaletteRows &rows, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_rows(rows)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const PaletteLine &line = m_rows.line(index.row());
        // The 8 above and 3 below are the same margins that paint takes off the heading's
        // rectangle.
        if (line.heading)
            return {CommandPaletteView::panelWidth, 8 + QFontMetrics(headingFont(option.font)).height() + 3};
        const PaletteItem &item = m_rows.palette().list().at(line.item);
        int height = QFontMetrics(option.font).height();
        if (!item.subtitle.isEmpty())
            height += 1 + QFontMetrics(captionFont(option.font)).height();
        // A row is never lower than its 18-pixel icon, plus 5 pixels above and below. A 17-pixel
        // title alone gives 28; with a 14-pixel subtitle it is 17 + 1 + 14 + 10 = 42.
        return {CommandPaletteView::panelWidth, std::max(height, 18) + 10};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const PaletteLine &line = m_rows.line(index.row());
        const QPalette &colors = option.palette;
        QColor secondary = colors.color(QPalette::Text);
        secondary.setAlphaF(0.6);
        painter->save();
        if (line.heading) {
            // A heading has no text of its own; it is named after the section of the row beneath
            // it.
            const PaletteItem &below = m_rows.palette().list().at(line.item);
            painter->setFont(headingFont(option.font));
            painter->setPen(secondary);
            const QRect text = option.rect.adjusted(14, 8, -14, -3);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, PaletteSections::rawValue(below.section).toUpper());
            painter->restore();
            return;
        }
        const PaletteItem &item = m_rows.palette().list().at(line.item);
        const QRect row = option.rect.adjusted(4, 0, -4, 0);
        // The highlight comes from the palette's index, not from the view's selection, so moving
        // it needs a repaint rather than a model change. An index of -1 matches no row.
        if (line.item == m_rows.palette().index()) {
            QColor accent = colors.color(QPalette::Highlight);
            accent.setAlphaF(0.2);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(row, 6, 6);
        }
        const QRect content = row.adjusted(10, 5, -10, -5);
        // Centred vertically, so the icon sits midway beside a title and subtitle pair as well as
        // beside a single line.
        const QRect iconRect(content.left(), content.center().y() - 9, 18, 18);
        if (item.icon.kind == PaletteItem::Icon::Kind::file)
            IconCache::shared().icon(item.icon.name, item.icon.folder).paint(painter, iconRect);
        else
            paintSymbol(*painter, item.icon.name, iconRect, colors.color(QPalette::Text));

        int right = content.right();
        // The shortcut takes its width from the right edge first, and the title and subtitle are
        // elided to what remains. With the edge at 400 and a hint 40 wide, the text ends at 350.
        if (!item.shortcut.isEmpty()) {
            const QFont hintFont = sized(option.font, 8.5);
            painter->setFont(hintFont);
            painter->setPen(secondary);
            const int width = QFontMetrics(hintFont).horizontalAdvance(item.shortcut);
            painter->drawText(QRect(right - width, content.top(), width, content.height()), Qt::AlignVCenter,
                              item.shortcut);
            right -= width + 10;
        }
        // QRect::right() is the last pixel inside the rectangle, hence the 1 before the 10-pixel
        // gap. In a line starting at 0 the icon covers 14 to 31 and the text starts at 42.
        const int left = iconRect.right() + 1 + 10;
        const QRect texts(left, content.top(), right - left, content.height());
        const QFontMetrics titleMetrics(option.font);
        painter->setFont(option.font);
        painter->setPen(colors.color(QPalette::Text));
        const QString title = titleMetrics.elidedText(item.title, Qt::ElideRight, texts.width());
        if (item.subtitle.isEmpty()) {
            painter->drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, title);
        } else {
            painter->drawText(QRect(texts.left(), texts.top(), texts.width(), titleMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, title);
            const QFont caption = captionFont(option.font);
            painter->setFont(caption);
            painter->setPen(secondary);
            // A long path keeps its end in view.
            const QString subtitle = QFontMetrics(caption).elidedText(item.subtitle, Qt::ElideLeft, texts.width());
            painter->drawText(QRect(texts.left(), texts.top() + titleMetrics.height() + 1, texts.width(),
                                    QFontMetrics(caption).height()),
                              Qt::AlignLeft | Qt::AlignVCenter, subtitle);
        }
        painter->restore();
    }

private:
    static QFont headingFont(const QFont &base) { return sized(base, 7.5, QFont::DemiBold); }
    // One point below the base but at least 7: a base of 10 gives 9, a base of 7.5 gives 7. A font
    // sized in pixels reports -1 points and so also ends at 7.
    static QFont captionFont(const QFont &base) { return sized(base, std::max(base.pointSizeF() - 1, 7.0)); }

    PaletteRows &m_rows;
};

} // namespace

// The list part of the panel. It takes clicks but never the keyboard, and leaves the highlight to
// the palette and the delegate.
class PaletteListView : public QListView
{
public:
    PaletteListView(CommandPalette &palette, QWidget *parent)
        : QListView(parent)
        , m_rows(new PaletteRows(palette, this))
    {
        setModel(m_rows);
        setItemDelegate(new PaletteDelegate(*m_rows, this));
        // A click that took the focus from the search field would trigger the field's FocusOut
        // handling, which closes the palette.
        setFocusPolicy(Qt::NoFocus);
        viewport()->setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setUniformItemSizes(false);
        setMouseTracking(false);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        // These 6 pixels at the bottom are the ones contentHeight() adds; keep the two equal, or a
        // list that fits would start to scroll.
        setViewportMargins(0, 0, 0, 6);
    }

    PaletteRows &rows() const { return *m_rows; }

    // The height that shows all lines without scrolling, summed from the delegate's size hints.
    // layoutPanel() caps it.
    int contentHeight() const
    {
        int height = 0;
        for (int row = 0; row < m_rows->rowCount(); ++row)
            height += sizeHintForRow(row);
        return height + 6;
    }

    // Scrolls the highlighted row into view if there is one. The repaint happens either way, since
    // a highlight that went away must be erased too.
    void showHighlight()
    {
        const int row = m_rows->lineOfItem(m_rows->palette().index());
        if (row >= 0)
            scrollTo(m_rows->index(row), QAbstractItemView::EnsureVisible);
        viewport()->update();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // One click runs the row; a heading takes no clicks.
        const QModelIndex index = indexAt(event->position().toPoint());
        event->accept();
        // Presses on headings, on empty space or with another button are swallowed without
        // changing the highlight.
        if (!index.isValid() || m_rows->line(index.row()).heading || event->button() != Qt::LeftButton)
            return;
        CommandPalette &palette = m_rows->palette();
        palette.setIndex(m_rows->line(index.row()).item);
        // runSelected() acts on the highlighted row, so setIndex() has to come first. It also
        // closes the palette before running the row, which is why nothing follows it here.
        palette.runSelected();
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    // The second press of a double click arrives as this event; swallowing it keeps the row from
    // being run twice.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    PaletteRows *m_rows;
};

// Builds the panel, wires it to the palette and opens it at once. The palette is created before
// the list view, whose model reads it during construction.
CommandPaletteView::CommandPaletteView(BrowserState &state, PaletteHooks hooks, QWidget &tab)
    : QWidget(&tab)
    , m_tab(tab)
    , m_state(&state)
    , m_palette(new CommandPalette(state, std::move(hooks), this))
{
    // The AI rows show the assistant's sparkles, rename and organize symbols.
    registerAssistantGlyphs();
    setObjectName(QStringLiteral("commandPalette"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("commandPalettePanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral(
        "QWidget#commandPalettePanel { background: palette(window); border: 1px solid palette(mid); border-radius: 12px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 10);
    m_panel->setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(m_panel);
    // Leaves room for the panel's 1-pixel border, which the children would otherwise cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 12, 14, 12);
    searchRow->setSpacing(8);
    auto *symbol = new PlainLabel(m_panel);
    symbol->setPixmap(symbolIcon(QStringLiteral("system-search"), 18, QWidget::palette().color(QPalette::Text)).pixmap(18, 18));
    m_field = new QLineEdit(m_panel);
    m_field->setObjectName(QStringLiteral("commandPaletteField"));
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_field->setFont(sized(font(), 13));
    searchRow->addWidget(symbol);
    searchRow->addWidget(m_field, 1);
    column->addLayout(searchRow);

    const auto divider = [this] {
        auto *line = new QFrame(m_panel);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        return line;
    };
    column->addWidget(divider());
    m_list = new PaletteListView(*m_palette, m_panel);
    column->addWidget(m_list);
    column->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(14, 7, 14, 7);
    footer->setSpacing(14);
    const auto hint = [this](const QString &text, double alpha) {
        auto *label = new PlainLabel(text, m_panel);
        label->setFont(sized(font(), 8.5));
        QPalette colors = label->palette();
        QColor faint = colors.color(QPalette::WindowText);
        faint.setAlphaF(alpha);
        colors.setColor(QPalette::WindowText, faint);
        label->setPalette(colors);
        return label;
    };
    footer->addWidget(hint(QStringLiteral("↑↓ choose"), 0.6));
    footer->addWidget(hint(QStringLiteral("↩ run"), 0.6));
    footer->addWidget(hint(QStringLiteral("⇥ ask Velto"), 0.6));
    footer->addStretch(1);
    footer->addWidget(hint(QStringLiteral("esc"), 0.4));
    column->addLayout(footer);

    connect(m_field, &QLineEdit::textChanged, m_palette, &CommandPalette::setQuery);
    // The order matters: layoutPanel() measures the lines and looks up the highlighted one, so
    // they must already match the new list.
    connect(m_palette, &CommandPalette::listChanged, this, [this] {
        m_list->rows().rebuild();
        m_field->setPlaceholderText(m_palette->placeholder());
        layoutPanel();
    });
    connect(m_palette, &CommandPalette::indexChanged, m_list, &PaletteListView::showHighlight);
    // Installed before setFocus() below, so that the field's first FocusIn is seen and m_hadFocus
    // gets set.
    m_field->installEventFilter(this);
    tab.installEventFilter(this);

    // Comes before prepare() because layoutPanel() centres the panel using this widget's width.
    setGeometry(tab.rect());
    m_palette->prepare();
    show();
    raise();
    m_field->setFocus(Qt::OtherFocusReason);
}

CommandPaletteView::~CommandPaletteView()
{
    // The field loses the keyboard while it is taken down: that is no request to close.
    m_field->removeEventFilter(this);
    m_tab.removeEventFilter(this);
}

// The rectangle of a palette row in this widget's coordinates, or an empty one when the row has no
// line. A row scrolled out of sight gives a rectangle outside the visible list.
QRect CommandPaletteView::rowRect(int index) const
{
    const int line = m_list->rows().lineOfItem(index);
    if (line < 0)
        return {};
    const QRect rect = m_list->visualRect(m_list->rows().index(line));
    return QRect(m_list->viewport()->mapTo(this, rect.topLeft()), rect.size());
}

void CommandPaletteView::layoutPanel()
{
    m_list->setFixedHeight(std::min(m_list->contentHeight(), listMaxHeight));
    m_panel->adjustSize();
    // Keeps 12 pixels free on each side of a narrow tab, but never goes below 200. If panelWidth
    // is no smaller, a tab of 500 gives 476 at x = 12, and a tab of 180 gives 200 at x = -10.
    const int panel = std::min(panelWidth, std::max(width() - 24, 200));
    m_panel->setFixedWidth(panel);
    m_panel->adjustSize();
    m_panel->move((width() - panel) / 2, topSpace);
    // Last, because whether the highlighted row is in view depends on the list's final height.
    m_list->showHighlight();
}

bool CommandPaletteView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_tab && event->type() == QEvent::Resize) {
        setGeometry(m_tab.rect());
        // The resize is merely observed, and the tab still handles it. setGeometry() leads to
        // resizeEvent(), which lays out the panel again.
        return false;
    }
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The window's shortcuts are off while the palette is open: the field takes every
        // key but the palette's own, which closes it through the menu command.
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence &own : KeyBindings::keys(KeyCommand::commandPalette)) {
            if (own == pressed)
                return false;
        }
        // Accepting the override makes Qt deliver the key as a plain KeyPress, which then reaches
        // handleFieldKey(), instead of firing a shortcut.
        event->accept();
        return true;
    }
    case QEvent::KeyPress:
        return handleFieldKey(static_cast<QKeyEvent *>(event));
    case QEvent::FocusIn:
        // Stays set from the first focus on, so a FocusOut before the field ever had the keyboard
        // does not close the palette.
        m_hadFocus = true;
        return false;
    case QEvent::FocusOut:
        // The window lost the keyboard or something else took it: the palette goes, and the
        // window's keys come back with it.
        // Judged once the event loop has settled it: a window manager that hands the focus
        // away and straight back is no reason to close.
        if (m_hadFocus)
            QMetaObject::invokeMethod(this, [this] {
                // The view is the context object of this queued call, so Qt drops the call if the
                // view is destroyed first.
                if (!m_field->hasFocus())
                    m_palette->close();
            }, Qt::QueuedConnection);
        return false;
    default:
        return false;
    }
}

// Returns true for the keys the palette uses, which stops them from reaching the field; false lets
// the field edit its text. Modifiers are not looked at, so Shift+Return runs the row as well.
bool CommandPaletteView::handleFieldKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        m_palette->moveDown();
        return true;
    case Qt::Key_Up:
        m_palette->moveUp();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_palette->runSelected();
        return true;
    // The filter sees Tab before Qt's own focus switching does. Without this case Tab could move
    // the keyboard out of the field.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_palette->askFromField();
        return true;
    case Qt::Key_Escape:
        m_palette->close();
        return true;
    default:
        return false;
    }
}

void CommandPaletteView::mousePressEvent(QMouseEvent *event)
{
    // A click on the backdrop closes; one on the panel's own margins (passed up from it) does not.
    event->accept();
    // Qt translates a press passed up from a child into this widget's coordinates, so it can be
    // compared with the panel's geometry directly.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        m_palette->close();
}

void CommandPaletteView::resizeEvent(QResizeEvent *)
{
    layoutPanel();
}

void CommandPaletteView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A black wash at 24 of 255, about 9 percent, so the tab's content stays visible behind the
    // panel.
    painter.fillRect(rect(), QColor(0, 0, 0, 24));
}
