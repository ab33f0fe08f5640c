/*
 * Shows a text as runs of Markdown blocks stacked from top to bottom, and turns paint, mouse,
 * wheel and key events into calls on the layout of the run concerned. setText() reads the text at
 * once or on a worker, and both ways end in take(), which fills m_runs. Tops and heights are
 * summed from heightOf(), while laidOut() creates a run's layout and gives it its width before it
 * is painted or asked for a position. The selection, m_anchor to m_focus, is held as run and
 * offset instead of pixels, so it stays put when an estimated height gives way to a measured one.
 */
#include "assistant/MarkdownTextView.h"

#include "assistant/AssistantGlyphs.h"
#include "assistant/AssistantLinks.h"
#include "assistant/MarkdownLayout.h"
#include "core/FutureResult.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace MarkdownText;

// One stretch of blocks with a layout of its own. The layout can be dropped and made again from
// `blocks` at will; what is lost with it is only measured or scrolled state.
struct MarkdownTextView::Run
{
    QList<Block> blocks;
    qsizetype weight = 0;
    std::unique_ptr<MarkdownLayout> layout; // made when the run first comes into view
    // The width of the last layout, -1 before the first. It keeps its value when the layout is
    // dropped, so it means something only together with a non-null `layout`.
    qreal measuredWidth = -1;
    mutable std::optional<QString> selectable; // its selectable text while not laid out
};

// The widget starts with no runs; text comes in through setText().
MarkdownTextView::MarkdownTextView(bool compact, QWidget *parent, Reading reading)
    : QWidget(parent)
    , m_compact(compact)
    , m_readingMode(reading)
{
    registerAssistantGlyphs();
    // Moves must arrive with no button held too, or the hand cursor over links would not follow
    // the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Defined here, where Run and MarkdownLayout are complete types: the header only declares them,
// and destroying the unique_ptrs needs their definitions.
MarkdownTextView::~MarkdownTextView() = default;

// Replaces the text. A long text that continues the last leaves the former runs on show until the
// worker's result reaches take().
void MarkdownTextView::setText(const QString &text)
{
    if (text == m_text)
        return;
    // An answer that grows keeps its selection and its boxes' scroll; another one starts afresh.
    m_continues = text.startsWith(m_text);
    // Spots, the pressed link and the box number all refer to the old runs, so they are reset
    // along with them. Clearing m_dragging also keeps a button still held from opening a link of
    // the former text on release.
    if (!m_continues) {
        m_anchor = m_focus = Spot();
        m_box = Spot{-1, -1};
        m_dragging = false;
        m_pressLink.clear();
        m_runs.clear();
    }
    m_text = text;
    // Each accepted text gets a new number. A worker's result that carries an older one is dropped
    // below, so a slow read cannot overwrite a later text.
    const int generation = ++m_generation;
    m_characters = 0;
    m_readOnWorker = text.size() >= workerCharacters;
    if (!m_readOnWorker) {
        take(readBounded(text, m_readingMode));
        return;
    }
    // A long text (an answer of megabytes) is cut and read off the main thread.
    m_reading = true;
    // The worker gets copies of the text and the mode and nothing of the widget, so it shares no
    // state with the main thread.
    auto read = QtConcurrent::run([text, reading = m_readingMode] { return readBounded(text, reading); });
    onFutureResult(this, read, [this, generation](const BoundedText &bounded) {
        if (generation == m_generation)
            take(bounded);
    });
    updateGeometry();
    update();
}

// Makes the runs from a finished read. It takes its argument by value because the blocks are moved
// out of it into the runs.
void MarkdownTextView::take(BoundedText bounded)
{
    m_reading = false;
    m_characters = bounded.characters;
    std::vector<std::unique_ptr<Run>> before = m_continues ? std::move(m_runs) : decltype(m_runs)();
    m_runs.clear();
    for (QList<Block> &blocks : bounded.runs) {
        // A run the longer text left as it was keeps its layout and its boxes' scroll.
        const size_t index = m_runs.size();
        // Runs are compared by position. If a text of three runs grows in its last one, runs 0 and
        // 1 are moved over whole and only run 2 is made anew, without a layout.
        if (index < before.size() && before[index] && before[index]->blocks == blocks) {
            m_runs.push_back(std::move(before[index]));
            continue;
        }
        auto run = std::make_unique<Run>();
        for (const Block &block : blocks)
            run->weight += weightOf(block);
        run->blocks = std::move(blocks);
        m_runs.push_back(std::move(run));
    }
    updateGeometry();
    update();
    Q_EMIT textRead();
}

// Only runs that have a layout count, so a font change brings this back to 0 until runs are shown
// again.
qsizetype MarkdownTextView::laidOutWeight() const
{
    qsizetype weight = 0;
    for (const auto &run : m_runs)
        weight += run->layout ? run->weight : 0;
    return weight;
}

// Uses a temporary layout for each run and never lays it out, so the runs on show and
// laidOutWeight() stay as they are.
QString MarkdownTextView::plainText() const
{
    QStringList texts;
    for (const auto &run : m_runs)
        texts.append(MarkdownLayout(run->blocks, m_compact, font(), palette()).plainText());
    return texts.join(QStringLiteral("\n\n"));
}

qreal MarkdownTextView::gap() const
{
    return m_compact ? 5 : 8; // as between the blocks of one layout
}

// Guesses a height from character counts alone. At width 300 and an average character of 6 px a
// line holds 50, so a paragraph of 120 characters counts as 3 lines; with metrics 15 px high that
// makes 3 * 17 = 51 px. An empty text still counts as one line.
qreal MarkdownTextView::estimate(const Run &run, qreal width) const
{
    QFont body = font();
    body.setPixelSize(m_compact ? 12 : 13);
    const QFontMetricsF metrics(body);
    const qreal perLine = std::max<qreal>(1, width / std::max<qreal>(metrics.averageCharWidth(), 1));
    const auto lines = [perLine](qsizetype characters) { return std::max<qreal>(1, std::ceil(characters / perLine)); };
    qreal total = 0;
    for (const Block &block : run.blocks) {
        // A list or a table counts through its items or rows below, each row as one line, so its
        // own text must not be added here.
        total += block.items.isEmpty() && block.rows.isEmpty() ? lines(block.text.size()) : 0;
        for (const ListItem &item : block.items)
            total += lines(item.text.size());
        total += block.rows.size();
    }
    return total * (metrics.height() + 2) + std::max<qsizetype>(run.blocks.size() - 1, 0) * gap();
}

// Widths are compared exactly: a run measured at another width is estimated again until laidOut()
// is called at this one.
qreal MarkdownTextView::heightOf(const Run &run, qreal width) const
{
    return run.layout && run.measuredWidth == width ? run.layout->height() : estimate(run, width);
}

// The one place that makes a run's layout, and it gives it a width straight away. Setting
// measuredWidth here is what lets heightOf() and runText() rely on the layout afterwards.
MarkdownLayout &MarkdownTextView::laidOut(Run &run, qreal width)
{
    if (!run.layout)
        run.layout = std::make_unique<MarkdownLayout>(run.blocks, m_compact, font(), palette());
    run.layout->layout(width);
    run.measuredWidth = width;
    return *run.layout;
}

int MarkdownTextView::heightForWidth(int width) const
{
    qreal total = 0;
    for (const auto &run : m_runs)
        total += heightOf(*run, width);
    // The count becomes a qreal before 1 is taken off, so no runs give -1 and then 0, where the
    // unsigned size would wrap around.
    total += std::max<qreal>(qreal(m_runs.size()) - 1, 0) * gap();
    return int(std::ceil(total));
}

QSize MarkdownTextView::sizeHint() const
{
    // Before the widget has a width, 300 stands in so that a height can be worked out.
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

// Walks the runs from the top, skips those above the exposed area and stops at the first below it,
// so only runs that touch the area are laid out.
void MarkdownTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal w = width();
    bool moved = false;
    qreal y = 0;
    for (const auto &run : m_runs) {
        if (y > area.bottom())
            break;
        // Taken before laidOut(), since afterwards heightOf() would give the measured height and
        // the change could not be seen.
        const qreal before = heightOf(*run, w);
        if (y + before < area.top()) {
            y += before + gap();
            continue;
        }
        // In view: laid out now, at its true height from here on.
        const MarkdownLayout &layout = laidOut(*run, w);
        moved = moved || layout.height() != before;
        // `run` refers to the element inside m_runs, so the distance from the start of the vector
        // is its index.
        const int index = int(&run - m_runs.data());
        const Spot start = std::min(m_anchor, m_focus), end = std::max(m_anchor, m_focus);
        int from = 0, to = 0;
        // Each run gets its own part of the selection. From {0, 5} to {2, 3}, run 0 is highlighted
        // from 5 to its end, run 1 whole and run 2 from 0 to 3.
        if (index >= start.run && index <= end.run && start != end) {
            from = index == start.run ? start.offset : 0;
            to = index == end.run ? end.offset : int(layout.selectableText().size());
        }
        layout.paint(painter, QPointF(0, y), from, to);
        y += layout.height() + gap();
    }
    // A run took another height than it was counted at, so the parent layout has to ask for the
    // height again. Painting the same runs at the same width finds them measured and does not ask
    // again.
    if (moved)
        updateGeometry();
}

// A `y` in the gap between two runs falls to the lower one, and a negative `y` to the first.
// Laying the found run out may change its height but not its top, which depends only on the runs
// above.
std::pair<MarkdownTextView::Run *, qreal> MarkdownTextView::runAt(qreal y)
{
    const qreal w = width();
    qreal top = 0;
    for (const auto &run : m_runs) {
        const qreal h = heightOf(*run, w);
        if (y < top + h) {
            laidOut(*run, w);
            return {run.get(), top};
        }
        top += h + gap();
    }
    return {nullptr, 0};
}

// Gives the text without forcing a layout: from the layout if there is one, else built once from
// the blocks and cached. Offsets mean the same in both, so a selection can reach into runs never
// shown. The reference lives no longer than the run or its layout.
const QString &MarkdownTextView::runText(const Run &run) const
{
    if (run.layout && run.measuredWidth >= 0)
        return run.layout->selectableText();
    if (!run.selectable)
        run.selectable = MarkdownLayout::selectableTextOf(run.blocks);
    return *run.selectable;
}

qreal MarkdownTextView::runTop(int index) const
{
    const qreal w = width();
    qreal top = 0;
    for (int i = 0; i < index && i < int(m_runs.size()); ++i)
        top += heightOf(*m_runs[size_t(i)], w) + gap();
    return top;
}

MarkdownTextView::Spot MarkdownTextView::spotAt(const QPointF &point)
{
    if (m_runs.empty())
        return {};
    const auto [run, top] = runAt(point.y());
    // Below the last run the nearest place is the end of the text, so a drag past the bottom
    // selects to the end.
    if (!run) {
        const int last = int(m_runs.size()) - 1;
        return {last, int(runText(*m_runs.back()).size())};
    }
    const int index = int(std::find_if(m_runs.begin(), m_runs.end(), [run](const auto &r) { return r.get() == run; })
                          - m_runs.begin());
    return {index, run->layout->offsetAt(point - QPointF(0, top))};
}

// Joins the parts of the selected runs. Spots are ordered by run first and offset second, so min
// and max put them in reading order whichever way the drag went.
QString MarkdownTextView::selectedText() const
{
    if (m_runs.empty())
        return {};
    const int last = int(m_runs.size()) - 1;
    // A spot may outlive the runs it was taken in when the text is read again. With three runs,
    // {4, 10} becomes the end of run 2, and an offset beyond its run's text is pulled back to the
    // end.
    const auto clamped = [&](Spot spot) {
        if (spot.run > last)
            spot = {last, int(runText(*m_runs.back()).size())};
        spot.offset = std::clamp(spot.offset, 0, int(runText(*m_runs[size_t(spot.run)]).size()));
        return spot;
    };
    const Spot start = clamped(std::min(m_anchor, m_focus)), end = clamped(std::max(m_anchor, m_focus));
    if (start == end)
        return {};
    if (start.run == end.run)
        return runText(*m_runs[size_t(start.run)]).mid(start.offset, end.offset - start.offset);
    QString out = runText(*m_runs[size_t(start.run)]).mid(start.offset);
    for (int i = start.run + 1; i < end.run; ++i)
        out += QStringLiteral("\n\n") + runText(*m_runs[size_t(i)]);
    out += QStringLiteral("\n\n") + runText(*m_runs[size_t(end.run)]).left(end.offset);
    return out;
}

void MarkdownTextView::selectAll()
{
    m_anchor = Spot();
    m_focus = m_runs.empty() ? Spot() : Spot{int(m_runs.size()) - 1, int(runText(*m_runs.back()).size())};
    update();
}

void MarkdownTextView::copySelection() const
{
    // An empty selection leaves what is on the clipboard alone.
    if (const QString text = selectedText(); !text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// The primary selection exists only on some platforms, such as X11, hence the question to the
// clipboard.
void MarkdownTextView::selectionToPrimary() const
{
    QClipboard *clipboard = QApplication::clipboard();
    if (const QString text = selectedText(); !text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

// Walks down the runs, taking each one's length off `offset`. With runs of 10 and 20 characters,
// 15 becomes 15 - 12 = 3 in the second run. Past the end it gives the end of the last run.
QPointF MarkdownTextView::positionOf(int offset)
{
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const int size = int(runText(*m_runs[i]).size());
        if (offset <= size || i + 1 == m_runs.size()) {
            const qreal top = runTop(int(i));
            return laidOut(*m_runs[i], width()).positionOf(std::min(offset, size)) + QPointF(0, top);
        }
        offset -= size + 2; // the blank line between runs
    }
    return {};
}

// Starts a click or a drag; which of the two it is shows only in the moves that follow. With Shift
// the anchor stays, so the selection extends from where it began.
void MarkdownTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_runs.empty())
        return QWidget::mousePressEvent(event);
    const Spot spot = spotAt(event->position());
    m_focus = spot;
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = spot;
    m_dragging = true;
    m_dragged = false;
    m_pressPoint = event->position();
    // A link opens on release, unless the press became a drag.
    const auto [run, top] = runAt(event->position().y());
    const QPointF local = event->position() - QPointF(0, top);
    m_pressLink = run ? run->layout->linkAt(local) : QString();
    const int box = run ? run->layout->boxAt(local) : -1;
    // A press outside every box clears m_box, and from then on the arrow keys are no longer taken
    // here.
    m_box = box >= 0 ? Spot{spot.run, box} : Spot{-1, -1};
    update();
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton) && !m_runs.empty()) {
        // Small jitters of the hand stay a click. Once the distance has been passed, m_dragged
        // stays set, so coming back to the press point does not turn the drag into a click again.
        if (!m_dragged && (event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragged = true;
        m_focus = spotAt(event->position());
        // If the selection's end lies in a box, the box scrolls sideways to keep it in sight.
        if (m_focus.run < int(m_runs.size()) && m_runs[size_t(m_focus.run)]->layout)
            m_runs[size_t(m_focus.run)]->layout->revealOffset(m_focus.offset);
        update();
        return;
    }
    const auto [run, top] = runAt(event->position().y());
    const bool link = run && !run->layout->linkAt(event->position() - QPointF(0, top)).isEmpty();
    setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void MarkdownTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // True only for a press that is still pending and never became a drag. The release after a
    // double click does not count, because that handler clears m_dragging.
    const bool click = m_dragging && !m_dragged;
    m_dragging = false;
    const QString link = std::exchange(m_pressLink, QString());
    // Shift+click on a link extends the selection and does not open it.
    if (click && !link.isEmpty() && !(event->modifiers() & Qt::ShiftModifier)) {
        AssistantLinks::open(this, link);
        return;
    }
    selectionToPrimary();
}

// Selects the word under the mouse. At a space wordAround() gives an empty range, so both ends
// meet and nothing is selected.
void MarkdownTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_runs.empty())
        return QWidget::mouseDoubleClickEvent(event);
    const Spot spot = spotAt(event->position());
    const auto [from, to] = MarkdownLayout::wordAround(runText(*m_runs[size_t(spot.run)]), spot.offset);
    m_anchor = {spot.run, from};
    m_focus = {spot.run, to};
    // Ends the press, so that a small move before the release cannot pull m_focus away from the
    // end of the word.
    m_dragging = false;
    m_pressLink.clear();
    update();
    selectionToPrimary();
}

void MarkdownTextView::wheelEvent(QWheelEvent *event)
{
    // Turned sideways over a code block or a table: that box scrolls.
    if (const std::optional<qreal> by = MarkdownLayout::sidewaysWheel(*event)) {
        const auto [run, top] = runAt(event->position().y());
        if (const int box = run ? run->layout->boxAt(event->position() - QPointF(0, top)) : -1; box >= 0) {
            if (run->layout->scrollBox(box, *by))
                update();
            // Accepted even when the box is already at its limit, so that the turn does not pass
            // on to a scroll area around the view.
            event->accept();
            return;
        }
    }
    QWidget::wheelEvent(event);
}

// Accepting a ShortcutOverride makes Qt deliver the key to keyPressEvent() and not to a shortcut
// of the window. Copy is claimed only with a selection, so without one a shortcut elsewhere can
// still have it.
bool MarkdownTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy, Select All and a box's keys belong to the answer while it has the keys.
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->matches(QKeySequence::Copy) && hasSelection()) || key->matches(QKeySequence::SelectAll)
            || (MarkdownLayout::isBoxKey(*key) && m_box.run >= 0)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void MarkdownTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // m_box may be left over from runs that have since been read again, so both the run and,
    // below, the box number are checked against what is there now.
    if (MarkdownLayout::isBoxKey(*event) && m_box.run >= 0 && m_box.run < int(m_runs.size())) {
        // The layout may have been dropped or measured at another width since the click, so it is
        // brought up to date before its boxes are counted.
        MarkdownLayout &md = laidOut(*m_runs[size_t(m_box.run)], width());
        if (m_box.offset < md.boxCount() && md.scrollBoxByKey(m_box.offset, *event))
            update();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Both actions work on spots and runText(), so they also cover runs that were never laid out.
void MarkdownTextView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_runs.empty())
        return;
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"), this, &MarkdownTextView::copySelection);
    copy->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Select All"), this, &MarkdownTextView::selectAll);
    menu.exec(event->globalPos());
}

// A layout is made with the font and palette of its time, so a change of either drops them all.
// Heights return to estimates and boxes to their unscrolled state, while the selection stays, as
// its offsets do not depend on the font.
void MarkdownTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        for (const auto &run : m_runs)
            run->layout.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
