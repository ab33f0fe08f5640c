/*
 * Shows the pane's items as a scrolling grid of icons or thumbnails with names, and turns mouse,
 * keys and drags into calls on BrowserState. relayout() builds the geometry from the state's items
 * and groups, in content coordinates where 0 is the top of the list; painting and hit testing use
 * it and add or subtract the scroll bar's value. Selection, renaming and listing live in the
 * state, whose signals bring the view up to date. The icon size is shared by all live grids and
 * kept in the settings. Main thread only, as for any widget.
 */
#include "views/FileGridView.h"

#include "browser/BrowserState.h"
#include "core/Formatters.h"
#include "core/IconCache.h"
#include "platform/FileNames.h"
#include "platform/IconTheme.h"
#include "platform/Settings.h"
#include "views/ContextMenu.h"
#include "views/FileDrops.h"
#include "views/RenameField.h"
#include "views/TagDots.h"
#include "views/ThumbnailQueue.h"
#include "widgets/PlainLabel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

using FileDrops::opensAsFolder;

namespace {

constexpr int namePointSize = 11;
constexpr int sizePointSize = 10;
constexpr int iconPadding = 4;
constexpr int stackGap = 4;
constexpr int barHeight = 26;

QFont nameFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(namePointSize);
    return font;
}

QFont sizeFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(sizePointSize);
    font.setWeight(QFont::Medium);
    return font;
}

// Every grid of the process, so the slider of one resizes them all.
QList<QPointer<FileGridView>> &liveGrids()
{
    // QPointer entries turn null when a grid is destroyed, so a stale one can be told apart and
    // skipped.
    static QList<QPointer<FileGridView>> grids;
    return grids;
}

// May be null; callers test it before they read or store the icon size.
Settings *settingsOf(const BrowserState &state)
{
    return state.services().settings;
}

// A name on at most two lines: wrapped at word boundaries where it can be, otherwise cut in
// the middle of the second line.
QStringList nameLines(const QString &name, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return {name};
    // The longest start that fits, preferring to break after a space, a dash or a dot.
    int fit = 0;
    for (int i = 1; i <= name.size(); ++i) {
        if (metrics.horizontalAdvance(name.left(i)) > width)
            break;
        fit = i;
    }
    // Even when the width is less than one character, the first line takes one, so it is never
    // empty.
    fit = std::max(fit, 1);
    int cut = fit;
    // Looks back for a break only in the second half of what fits, so the first line does not get
    // very short. If 12 characters of "holiday-photos.jpg" fit, positions 12 down to 7 are tried,
    // the dash at 8 is found, and the lines are "holiday-" and "photos.jpg".
    for (int i = fit; i > fit / 2; --i) {
        const QChar c = name.at(i - 1);
        if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')) {
            cut = i;
            break;
        }
    }
    const QString rest = name.mid(cut);
    // Cutting in the middle keeps the end of the name, and with it the extension, in sight.
    return {name.left(cut), metrics.elidedText(rest, Qt::ElideMiddle, width)};
}

} // namespace

FileGridView::FileGridView(BrowserState &state, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("fileGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, and with it the number of
    // columns, in the middle of a layout.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(false);
    verticalScrollBar()->setSingleStep(24);

    // The stored number is clamped while still 64 bits wide, so an out-of-range value cannot
    // overflow when it is narrowed to int.
    if (Settings *settings = settingsOf(state))
        m_size = int(std::clamp<qint64>(settings->intValue(QStringLiteral("gridSize"), GridLayout::defaultSize),
                                        GridLayout::minSize, GridLayout::maxSize));

    // The pane's own index answers whether an item is still listed, in O(1); a picture that
    // arrives repaints the view once (updates coalesce), so no index of the grid is built.
    m_thumbnails = new ThumbnailQueue(IconCache::shared(), [this](const QString &path) { return m_state.listedItem(path); },
                                      this);
    m_thumbnails->reset(m_size);
    connect(m_thumbnails, &ThumbnailQueue::ready, viewport(), qOverload<>(&QWidget::update));
    connect(&IconCache::shared(), &IconCache::iconReady, viewport(), qOverload<>(&QWidget::update));

    // The size bar: small picture, slider, large picture.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("gridSizeBar"));
    m_bar->setAutoFillBackground(true);
    m_bar->setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(6);
    row->addStretch(1);
    const QIcon picture = IconTheme::icon({QStringLiteral("image-x-generic-symbolic"), QStringLiteral("image-x-generic")});
    auto *small = new PlainLabel;
    small->setPixmap(picture.pixmap(10, 10));
    auto *large = new PlainLabel;
    large->setPixmap(picture.pixmap(16, 16));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("gridSizeSlider"));
    m_slider->setRange(GridLayout::minSize, GridLayout::maxSize);
    m_slider->setFixedWidth(120);
    m_slider->setFocusPolicy(Qt::NoFocus);
    // Range and value are set before the signal is connected: setRange() may itself move the
    // value, and that would be stored as the user's choice.
    m_slider->setValue(m_size);
    m_slider->setToolTip(QStringLiteral("Icon size"));
    connect(m_slider, &QSlider::valueChanged, this, &FileGridView::setIconSize);
    row->addWidget(small);
    row->addWidget(m_slider);
    row->addWidget(large);
    // Keeps a strip free below the viewport; resizeEvent() puts the size bar there.
    setViewportMargins(0, 0, 0, barHeight);

    auto relayoutSoon = [this] {
        // The path index must be marked stale before relayout(), which looks up the rename field's
        // item through it.
        m_indexValid = false;
        relayout();
    };
    connect(&state, &BrowserState::itemsChanged, this, relayoutSoon);
    connect(&state, &BrowserState::groupsChanged, this, relayoutSoon);
    connect(&state, &BrowserState::showItemInfoChanged, this, &FileGridView::relayout);
    connect(&state, &BrowserState::sortOrderChanged, this, &FileGridView::relayout);
    connect(&state, &BrowserState::locationChanged, this, [this] {
        // Drops what was queued for the old folder's pictures, and starts the new folder at its
        // top.
        m_thumbnails->reset(m_size);
        verticalScrollBar()->setValue(0);
    });
    connect(&state, &BrowserState::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&state, &BrowserState::cutPathsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&state, &BrowserState::renamingChanged, this, &FileGridView::syncRenameField);

    liveGrids().append(this);
    // The geometry has to exist before the rename field is synced, because opening one scrolls to
    // its cell and places it there.
    relayout();
    syncRenameField();
}

FileGridView::~FileGridView()
{
    // Removes this grid while its QPointer still compares equal, then any entries that have
    // already turned null.
    liveGrids().removeAll(QPointer<FileGridView>(this));
    liveGrids().removeAll(QPointer<FileGridView>());
}

void FileGridView::setIconSize(int size)
{
    size = std::clamp(size, GridLayout::minSize, GridLayout::maxSize);
    if (size == m_size)
        return;
    // Stored before the slider and the other grids are told, because both call back into this
    // method. With grids A and B at 64 and A set to 96, A's slider re-enters and stops at the
    // equality test; B takes 96, calls A, and A stops there too.
    m_size = size;
    if (m_slider->value() != size)
        m_slider->setValue(size);
    if (Settings *settings = settingsOf(m_state))
        settings->setInt(QStringLiteral("gridSize"), size);
    // Every visible cell asks for its thumbnail at the new size.
    m_thumbnails->reset(size);
    relayout();
    for (const QPointer<FileGridView> &grid : std::as_const(liveGrids())) {
        if (grid && grid != this)
            grid->setIconSize(size);
    }
}

// --- Layout --------------------------------------------------------------------------------

int FileGridView::cellHeight() const
{
    // Room for two name lines is always reserved, so every row is equally high. With an icon of
    // 64, name lines of 15 and a size line of 14, the cell is 4 + 64 + 4 + 4 + 30 + 18 + 2 = 126
    // high, or 108 without sizes.
    const int name = 2 * QFontMetrics(nameFont(font())).height();
    const int info = m_state.showsSizes() ? stackGap + QFontMetrics(sizeFont(font())).height() : 0;
    return iconPadding + m_size + iconPadding + stackGap + name + info + 2;
}

int FileGridView::headerHeight() const
{
    QFont headline = font();
    headline.setBold(true);
    // The gap above the headline, the gap below it, the divider and the space under that;
    // paintHeader() draws with the same 6 and 4, so change them together.
    return 6 + QFontMetrics(headline).height() + 4 + 1 + 2;
}

void FileGridView::relayout()
{
    QList<GridLayout::Section> sections;
    const QList<FileGroup> &groups = m_state.groups();
    if (groups.isEmpty()) {
        sections.append({QString(), 0, int(m_state.items().size())});
    } else {
        int first = 0;
        for (const FileGroup &group : groups) {
            // Sections hold positions in the state's flat item list, so the groups must follow one
            // another in that list's order: groups of 3 and 5 items start at 0 and 3. An untitled
            // group gets a space for a title, to differ from the ungrouped list, whose section has
            // an empty one.
            sections.append({group.title.isEmpty() ? QStringLiteral(" ") : group.title, first, int(group.items.size())});
            first += int(group.items.size());
        }
    }
    // The geometry comes first: a new scroll range can move the bar's value, which calls
    // scrollContentsBy() and places the rename field from the geometry at once.
    m_geometry = GridLayout::Geometry(viewport()->width(), m_size, cellHeight(), headerHeight(), sections);
    updateScrollBar();
    placeRenameField();
    viewport()->update();
}

void FileGridView::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The largest value shows the last row at the bottom edge: 900 of content in a view 600 high
    // gives 300. Content that fits gives 0, not a negative range.
    bar->setRange(0, std::max(0, m_geometry.contentHeight() - viewport()->height()));
}

void FileGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Under the cells, beside the scroll bar.
    const QRect cells = viewport()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so the bar starts one below it.
    m_bar->setGeometry(cells.left(), cells.bottom() + 1, cells.width(), barHeight);
    relayout();
}

void FileGridView::scrollContentsBy(int, int)
{
    // The rename field is a child widget and does not move with the painted cells. The whole view
    // is repainted, since a pinned header stays put while the cells slide under it.
    placeRenameField();
    viewport()->update();
}

const FileItem &FileGridView::itemAt(int index) const
{
    return m_state.items().at(index);
}

std::optional<int> FileGridView::indexOf(const QString &path) const
{
    // Built on the first lookup after the items changed, so a run of changes with no lookup costs
    // nothing here.
    if (!m_indexValid) {
        m_indexOf.clear();
        const QList<FileItem> &items = m_state.items();
        m_indexOf.reserve(items.size());
        for (int i = 0; i < items.size(); ++i)
            m_indexOf.insert(items.at(i).path(), i);
        m_indexValid = true;
    }
    const auto found = m_indexOf.constFind(path);
    // The bounds test covers an index built for a longer list than the present one.
    if (found == m_indexOf.constEnd() || *found >= m_state.items().size())
        return std::nullopt;
    return *found;
}

QRect FileGridView::visualRect(int index) const
{
    return m_geometry.cellRect(index).translated(0, -verticalScrollBar()->value());
}

std::optional<int> FileGridView::indexAt(const QPoint &point) const
{
    const std::optional<int> index = m_geometry.indexAt(point + QPoint(0, verticalScrollBar()->value()));
    // The geometry can be older than the item list, so a cell may exist for an item that is gone;
    // every caller may then use the result with itemAt().
    if (!index || *index >= m_state.items().size())
        return std::nullopt;
    return index;
}

QStringList FileGridView::pathsIn(const QRect &rect) const
{
    QStringList paths;
    for (int index : m_geometry.indicesIn(rect.translated(0, verticalScrollBar()->value()))) {
        if (index < m_state.items().size())
            paths.append(itemAt(index).path());
    }
    return paths;
}

void FileGridView::reveal(int index)
{
    const QRect cell = m_geometry.cellRect(index);
    if (cell.isEmpty())
        return;
    QScrollBar *bar = verticalScrollBar();
    // A pinned header covers the top of the view in a grouped grid.
    const int covered = m_state.groups().isEmpty() ? 0 : headerHeight();
    // Scrolls only when the cell is out of view, and no further than needed. With 30 covered by a
    // header, the bar at 80 and a cell at 100, 70 is less than 80, so the bar goes to 70 less the
    // row gap.
    if (cell.top() - covered < bar->value())
        bar->setValue(cell.top() - covered - GridLayout::rowGap);
    else if (cell.bottom() > bar->value() + viewport()->height())
        bar->setValue(cell.bottom() - viewport()->height() + GridLayout::rowGap);
}

// --- Painting ------------------------------------------------------------------------------

void FileGridView::paintEvent(QPaintEvent *event)
{
    QElapsedTimer clock;
    clock.start();
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    const QRect exposed = event->rect();
    const QRect content = exposed.translated(0, top);
    // From here on everything is drawn in content coordinates, the rubber band included. The order
    // matters: cells, section headers, the pinned header over both, and the band on top.
    painter.translate(0, -top);

    for (int index : m_geometry.indicesIn(content)) {
        // Until the next relayout() the geometry may describe more items than are listed.
        if (index >= m_state.items().size())
            break;
        paintCell(painter, index, m_geometry.cellRect(index));
    }
    // Only cells in view ask for thumbnails, all of them whatever part was repainted (a cell
    // that got its picture repaints alone); the wish list follows the view.
    QList<FileItem> wanted;
    for (int index : m_geometry.indicesIn(viewport()->rect().translated(0, top))) {
        if (index >= m_state.items().size())
            break;
        wanted.append(itemAt(index));
    }
    m_thumbnails->want(wanted);

    for (int s = 0; s < m_geometry.sections().size(); ++s) {
        const QRect band = m_geometry.headerRect(s);
        if (!band.isEmpty() && band.intersects(content))
            paintHeader(painter, s, band);
    }
    if (const auto pinned = m_geometry.pinnedHeader(top))
        paintHeader(painter, pinned->first, pinned->second);

    if (m_banding) {
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.18);
        painter.setPen(palette().color(QPalette::Highlight));
        painter.setBrush(fill);
        // drawRect() puts its outline one pixel beyond the given width and height, so both are
        // reduced by one.
        painter.drawRect(m_band.normalized().adjusted(0, 0, -1, -1));
    }
    // Kept in seconds: the longest single paint so far.
    m_slowestPaint = std::max(m_slowestPaint, double(clock.nsecsElapsed()) / 1e9);
}

void FileGridView::paintCell(QPainter &painter, int index, const QRect &cell)
{
    const FileItem &item = itemAt(index);
    const QString path = item.path();
    const bool selected = m_state.selection().contains(path);
    const QPalette &colors = palette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRect iconBox(cell.left() + (cell.width() - m_size - 2 * iconPadding) / 2, cell.top(),
                        m_size + 2 * iconPadding, m_size + 2 * iconPadding);
    if (selected || index == m_dropIndex) {
        QColor shade = colors.color(QPalette::Text);
        shade.setAlphaF(0.2 * 0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(iconBox, 6, 6);
        if (index == m_dropIndex) {
            painter.setPen(QPen(colors.color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            // Moved in by 1 so that the stroke, 2 wide, stays inside the box and is not cut by the
            // neighbouring areas.
            painter.drawRoundedRect(QRectF(iconBox).adjusted(1, 1, -1, -1), 6, 6);
        }
    }
    const QRect iconRect = iconBox.adjusted(iconPadding, iconPadding, -iconPadding, -iconPadding);
    if (std::optional<QPixmap> thumb = m_thumbnails->thumbnail(item)) {
        // The pixmap's size is first turned from device pixels into points, then fitted to the
        // square: 256 by 128 at a ratio of 2 is 128 by 64, which in an icon of 64 becomes 64 by
        // 32, centred.
        QSizeF shown = QSizeF(thumb->size()) / thumb->devicePixelRatioF();
        shown.scale(QSizeF(iconRect.size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(iconRect).center());
        painter.drawPixmap(target, *thumb, QRectF(thumb->rect()));
    } else {
        IconCache::shared().icon(path, item.isDirectory && !item.isPackage).paint(&painter, iconRect);
    }

    // The name, with the tag dots before its first line.
    if (!(m_renameField && m_renameField->item().path() == path)) {
        // Skipped while the rename field lies over this item's name; otherwise the old text would
        // show around it.
        const QFont font = nameFont(this->font());
        const QFontMetrics metrics(font);
        const int dots = TagDots::width(item.tags);
        // The label may be 20 wider than the icon, like the rename field; 8 of that is its side
        // padding, and the dots take their width plus a gap of 3. An icon of 64 with dots 14 wide
        // leaves 84 - 8 - 17 = 59.
        const int nameWidth = m_size + 20 - 8 - (dots ? dots + 3 : 0);
        const QStringList lines = nameLines(FileNames::shown(item.name), metrics, std::max(nameWidth, 16));
        int widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int textTop = iconBox.bottom() + 1 + stackGap;
        // Centred in the cell by the text alone; the dots hang off its left side, outside the
        // selection's highlight.
        const QRect label(cell.left() + (cell.width() - widest - 8) / 2, textTop, widest + 8,
                          int(lines.size()) * metrics.height());
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.color(QPalette::Highlight));
            painter.drawRoundedRect(label, 4, 4);
        }
        if (dots) {
            const QRect dotCell(label.left() - dots - 3, textTop, dots, metrics.height());
            TagDots::paint(&painter, dotCell, item.tags, colors);
        }
        painter.setFont(font);
        painter.setPen(colors.color(selected ? QPalette::HighlightedText : QPalette::Text));
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QRect(label.left(), textTop + i * metrics.height(), label.width(), metrics.height()),
                             Qt::AlignHCenter | Qt::AlignVCenter, lines.at(i));
        // Folders and items of unknown size get no size line, though cellHeight() keeps the room
        // for it.
        if (m_state.showsSizes() && !opensAsFolder(item) && item.size) {
            const QFont small = sizeFont(this->font());
            painter.setFont(small);
            painter.setPen(colors.color(QPalette::Highlight));
            // Counts two name lines even when the name takes one, so the sizes along a row stand
            // level.
            const int sizeTop = textTop + 2 * metrics.height() + stackGap;
            painter.drawText(QRect(cell.left(), sizeTop, cell.width(), QFontMetrics(small).height()), Qt::AlignHCenter,
                             byteFormatter().string(*item.size));
        }
    }
    painter.restore();
}

void FileGridView::paintHeader(QPainter &painter, int section, const QRect &band)
{
    const GridLayout::Section &group = m_geometry.sections().at(section);
    const QPalette &colors = palette();
    painter.save();
    // The base colour hides the cells scrolling under a pinned header.
    painter.fillRect(band, colors.color(QPalette::Base));
    QFont headline = font();
    headline.setBold(true);
    const QFontMetrics metrics(headline);
    const int left = band.left() + GridLayout::inset;
    // The top edge of the headline's text box, despite the name, not its baseline.
    const int baselineTop = band.top() + 6;
    painter.setFont(headline);
    painter.setPen(colors.color(QPalette::Text));
    // The 60 held back leaves room for the item count after a long title.
    const QString title = metrics.elidedText(group.title, Qt::ElideRight, band.width() - 2 * GridLayout::inset - 60);
    painter.drawText(QRect(left, baselineTop, metrics.horizontalAdvance(title) + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    QFont caption = font();
    // Never below 7 points. A font set in pixels reports a point size of -1 and so ends up at 7
    // too.
    caption.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
    painter.setFont(caption);
    QColor secondary = colors.color(QPalette::Text);
    secondary.setAlphaF(0.6);
    painter.setPen(secondary);
    painter.drawText(QRect(left + metrics.horizontalAdvance(title) + 6, baselineTop, 80, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(group.count));
    QColor divider = colors.color(QPalette::Text);
    divider.setAlphaF(0.15);
    painter.setPen(divider);
    const int lineY = baselineTop + metrics.height() + 4;
    painter.drawLine(left, lineY, band.right() - GridLayout::inset, lineY);
    painter.restore();
}

// --- Keys ----------------------------------------------------------------------------------

bool FileGridView::moveSelection(int key)
{
    const QList<FileItem> &items = m_state.items();
    std::optional<int> first;
    // Finds the first selected item in list order, not the one clicked last; with an empty
    // selection the loop does not run and moveTarget() gets no start.
    for (int i = 0; i < items.size() && !m_state.selection().isEmpty(); ++i) {
        if (m_state.selection().contains(items.at(i).path())) {
            first = i;
            break;
        }
    }
    const std::optional<int> target = GridLayout::moveTarget(int(items.size()), first, m_geometry.columns(), key);
    // False lets keyPressEvent() try the key as typed text instead.
    if (!target)
        return false;
    const QString path = items.at(*target).path();
    m_state.setSelection({path});
    m_state.setGridAnchor(path);
    reveal(*target);
    return true;
}

std::optional<int> FileGridView::typeAheadMatch(const QString &text) const
{
    if (text.isEmpty())
        return std::nullopt;
    const QList<FileItem> &items = m_state.items();
    for (int i = 0; i < items.size(); ++i) {
        // Compares with the real name, and the first match in the listed order wins, wherever the
        // selection is.
        if (items.at(i).name.startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return std::nullopt;
}

void FileGridView::typeAhead(const QString &text)
{
    // Keys typed within the keyboard interval continue the search; a pause starts anew.
    if (!m_typedAt.isValid() || m_typedAt.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typed += text;
    m_typedAt.restart();
    // Without a match the selection stays as it was, but the text is kept, so "d" then "o"
    // searches for "do" even if "d" found nothing.
    if (const std::optional<int> match = typeAheadMatch(m_typed)) {
        const QString path = itemAt(*match).path();
        m_state.setSelection({path});
        m_state.setGridAnchor(path);
        reveal(*match);
    }
}

void FileGridView::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad modifier, which must not stop them from counting as plain
    // keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && moveSelection(event->key())) {
        event->accept();
        return;
    }
    const QString text = event->text();
    // Shift is allowed, as capitals need it. A space counts only once some text has been typed; as
    // the first key it goes on to the base class.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !text.isEmpty()
        && text.at(0).isPrint() && !(m_typed.isEmpty() && text == QLatin1String(" "))) {
        typeAhead(text);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// --- Mouse ---------------------------------------------------------------------------------

void FileGridView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const std::optional<int> index = indexAt(point);
    m_pressAt.reset();
    m_pressedPath.reset();
    if (event->button() == Qt::RightButton) {
        event->accept();
        return; // the context menu follows; the cell does not change the selection itself
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    // Kept in content coordinates, so the band's starting corner stays on the same cell while the
    // view scrolls.
    m_pressAt = point + QPoint(0, verticalScrollBar()->value());
    if (index) {
        const QString path = itemAt(*index).path();
        // The path is remembered rather than the index, because the list may change between the
        // press and the start of a drag.
        m_pressedPath = path;
        m_state.gridClick(path, event->modifiers());
        return;
    }
    // Empty space: a plain click clears the selection; a drag draws the rubber band.
    const bool adds = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    // With Ctrl or Shift the band adds to what is selected now; otherwise it starts from nothing.
    m_bandBase = adds ? m_state.selection() : QSet<QString>();
    if (!adds && !m_state.selection().isEmpty())
        m_state.setSelection({});
}

void FileGridView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const QPoint content = point + QPoint(0, verticalScrollBar()->value());
    // The distance only decides when a band or drag begins. Once a band is drawn, moving back near
    // the start must still shrink it.
    if (!m_banding && (content - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    if (m_pressedPath) {
        // The path is copied and the press forgotten first: the drag runs its own event loop and
        // the release may not reach this view, so a later move could otherwise start a second
        // drag.
        const QString path = *m_pressedPath;
        m_pressAt.reset();
        m_pressedPath.reset();
        startDrag(path);
        return;
    }
    // The band follows the pointer; past the top or bottom edge the view scrolls along.
    QScrollBar *bar = verticalScrollBar();
    // Scrolls by as much as the pointer is outside: at y = -12 the view goes up 12. updateBand()
    // comes afterwards, because it reads the new scroll value.
    if (point.y() < 0)
        bar->setValue(bar->value() + point.y());
    else if (point.y() > viewport()->height())
        bar->setValue(bar->value() + point.y() - viewport()->height());
    m_banding = true;
    updateBand(point);
}

void FileGridView::updateBand(const QPoint &to)
{
    const int top = verticalScrollBar()->value();
    m_band = QRect(*m_pressAt, to + QPoint(0, top)).normalized();
    // Starts again from the base selection at every move, so cells the band has left are
    // deselected. Needs m_pressAt to be set.
    QSet<QString> selection = m_bandBase;
    for (int index : m_geometry.indicesIn(m_band)) {
        if (index < m_state.items().size())
            selection.insert(itemAt(index).path());
    }
    m_state.setSelection(selection);
    viewport()->update();
}

void FileGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_banding) {
        m_banding = false;
        viewport()->update();
    }
    m_pressAt.reset();
    m_pressedPath.reset();
    event->accept();
}

void FileGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::optional<int> index = indexAt(event->position().toPoint());
    // Qt sends a double click in place of the second press, so anything but a left double click on
    // a cell is handled as an ordinary press.
    if (event->button() != Qt::LeftButton || !index) {
        mousePressEvent(event);
        return;
    }
    event->accept();
    // Only the double-clicked item opens, whatever else is selected.
    m_state.open(itemAt(*index));
}

QStringList FileGridView::contextPaths(const QPoint &point) const
{
    const std::optional<int> index = indexAt(point);
    if (!index)
        return {};
    const QString path = itemAt(*index).path();
    // A cell in the selection brings the whole selection to the menu; any other cell stands alone
    // and the selection stays unchanged. Empty space gives no paths, hence the background menu.
    if (m_state.selection().contains(path))
        return m_state.selectedPaths();
    return {path};
}

void FileGridView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    QPoint point = event->pos();
    QPoint at = event->globalPos();
    // The menu key has no pointer position of its own, so the menu opens at the centre of the
    // first selected cell. With none, the point (-1, -1) is meant to miss the cells and bring up
    // the background menu.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QStringList selected = m_state.selectedPaths();
        const std::optional<int> index = selected.isEmpty() ? std::nullopt : indexOf(selected.first());
        if (!index)
            point = QPoint(-1, -1);
        else
            at = viewport()->mapToGlobal(point = visualRect(*index).center());
    }
    ContextMenu::exec(m_state, contextPaths(point), at, this);
}

// --- Rename --------------------------------------------------------------------------------

void FileGridView::syncRenameField()
{
    const std::optional<FileItem> &renaming = m_state.renaming();
    // The field is already open on this item; rebuilding it would lose what has been typed.
    if (m_renameField && renaming && m_renameField->item().path() == renaming->path())
        return;
    if (m_renameField) {
        const bool hadFocus = m_renameField->hasFocus();
        // Deleted later, since this can run from one of the field's own events. The pointer is
        // cleared at once so that painting and placing stop counting on it.
        m_renameField->deleteLater();
        m_renameField = nullptr;
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
        viewport()->update();
    }
    if (!renaming)
        return;
    const std::optional<int> index = indexOf(renaming->path());
    if (!index)
        return; // not shown (yet): the next change of the items opens it
    // Scrolls before the field is made, so it is placed once at its final position.
    reveal(*index);
    m_renameField = new RenameField(itemAt(*index), m_state, viewport());
    m_renameField->setAlignment(Qt::AlignHCenter);
    placeRenameField();
    m_renameField->show();
    m_renameField->begin();
    viewport()->update();
}

void FileGridView::placeRenameField()
{
    if (!m_renameField) {
        // The item was not listed when renaming began, so opening is tried again after a layout or
        // scroll. The call is queued because syncRenameField() itself scrolls and places, and
        // would otherwise run in the middle of either.
        if (m_state.renaming())
            QMetaObject::invokeMethod(this, &FileGridView::syncRenameField, Qt::QueuedConnection);
        return;
    }
    const std::optional<int> index = indexOf(m_renameField->item().path());
    if (!index) {
        // Hidden rather than deleted: if the item comes back into the list, the next placing shows
        // the field again with its text.
        m_renameField->hide();
        return;
    }
    const QRect cell = visualRect(*index);
    const int width = std::min(cell.width(), m_size + 20);
    const int height = m_renameField->sizeHint().height();
    // The same top as the name in paintCell(): with an icon of 64, 64 + 8 + 4 = 76 below the
    // cell's top.
    m_renameField->setGeometry(cell.left() + (cell.width() - width) / 2,
                               cell.top() + m_size + 2 * iconPadding + stackGap, width, height);
    m_renameField->show();
}

// --- Drag and drop -------------------------------------------------------------------------

void FileGridView::startDrag(const QString &pressedPath)
{
    // The selection when the pressed cell is part of it, as in the list; else that cell.
    FileDrops::startDrag(this, m_state.selection().contains(pressedPath) ? m_state.selectedPaths() : QStringList{pressedPath},
                         pressedPath);
}

std::optional<QString> FileGridView::dropDestination(const QPoint &point) const
{
    if (const std::optional<int> index = indexAt(point))
        return FileDrops::destinationFor(itemAt(*index));
    return FileDrops::shownFolder(m_state);
}

bool FileGridView::acceptDrag(QDropEvent *event)
{
    const QPoint point = event->position().toPoint();
    const std::optional<QString> destination = dropDestination(point);
    const bool accepted = FileDrops::accept(event, destination);
    const std::optional<int> index = indexAt(point);
    // Only a folder that would take the drop is outlined. Over a file the drop goes to the folder
    // holding it, so no cell is marked; -1 stands for none.
    const int highlighted = accepted && index && opensAsFolder(itemAt(*index)) ? *index : -1;
    if (highlighted != m_dropIndex) {
        m_dropIndex = highlighted;
        viewport()->update();
    }
    return accepted;
}

void FileGridView::dragEnterEvent(QDragEnterEvent *event)
{
    acceptDrag(event);
}

void FileGridView::dragMoveEvent(QDragMoveEvent *event)
{
    acceptDrag(event);
}

void FileGridView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropIndex = -1;
    viewport()->update();
    event->accept();
}

void FileGridView::dropEvent(QDropEvent *event)
{
    // Checked afresh at the drop's own position and modifiers. accept() declines when there is no
    // destination, so after a true result the one read below has a value.
    const bool accepted = acceptDrag(event);
    m_dropIndex = -1;
    viewport()->update();
    if (accepted)
        FileDrops::drop(m_state, event, *dropDestination(event->position().toPoint()));
}
