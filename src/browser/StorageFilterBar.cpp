/*
 * Shows a row of chips, one for all results and one for each storage place among them, that filter
 * the pane by place. BrowserState owns the filter: a click or menu action only changes the state,
 * whose signals then call rebuild(), which discards the chips and makes new ones from the current
 * groups. A chip paints itself, so its size hints, title room and painting must all count the same
 * paddings and gaps.
 */
#include "browser/StorageFilterBar.h"

#include "browser/BrowserState.h"
#include "core/FolderListing.h"
#include "core/Formatters.h"
#include "widgets/PlainToolTip.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int chipPadX = 9;
constexpr int chipPadY = 4;
constexpr int chipGap = 5;
constexpr int placeIconSize = 14;
constexpr int countPadX = 5;
constexpr int countPadY = 1;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont sizedFont(const QFont &base, double pixels, QFont::Weight weight)
{
    QFont font = base;
    // Pixel sizes are whole numbers, so the chip's 11.5 becomes 12 and its 10.5 becomes 11.
    font.setPixelSize(qRound(pixels));
    font.setWeight(weight);
    return font;
}

// The filter symbol: a circle around three lines that get shorter downwards; filled and in
// the accent colour while a place is chosen, an outline in the secondary colour otherwise.
class FilterSymbol : public QWidget
{
public:
    explicit FilterSymbol(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(15, 15);
        setToolTip(QStringLiteral("Filter results by where they're stored"));
    }
    void setActive(bool active)
    {
        m_active = active;
        update();
    }
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_active ? palette().color(QPalette::Highlight)
                                       : withAlpha(palette().color(QPalette::WindowText), 0.55);
        // The inset leaves a circle 13 wide in the 15-pixel widget, with room for the outline's
        // stroke.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor lines = colour;
        if (m_active) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(circle);
            lines = palette().color(QPalette::HighlightedText);
        } else {
            painter.setPen(QPen(colour, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
        }
        painter.setPen(QPen(lines, 1.3, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = circle.center();
        const double w = circle.width();
        // Half lengths, top line first: for a width of 13 they are about 3.5, 2.3 and 1.2, on rows
        // 2.6 apart around the centre.
        const double half[] = {0.27 * w, 0.18 * w, 0.09 * w};
        for (int i = 0; i < 3; ++i) {
            const double y = c.y() + (i - 1) * 0.2 * w;
            painter.drawLine(QPointF(c.x() - half[i], y), QPointF(c.x() + half[i], y));
        }
    }

private:
    bool m_active = false;
};

} // namespace

// --- StorageChip -------------------------------------------------------------------------------

StorageChip::StorageChip(const std::optional<Storage> &storage, const QString &title, int count, QWidget *parent)
    : QAbstractButton(parent)
    , m_storage(storage)
    , m_title(title)
    , m_count(count)
{
    setCursor(Qt::PointingHandCursor);
    // Maximum lets the layout squeeze a chip down to minimumSizeHint() but not stretch it past
    // sizeHint().
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The title is painted and not set as the button's text, so assistive tools need it given
    // here, in full even when the painted one is cut.
    setAccessibleName(title);
    if (storage)
        setToolTip(plainToolTip(storage->name));
}

void StorageChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // A selected title is set in a heavier weight, which changes sizeHint(), so the layout has to
    // measure again.
    updateGeometry();
    update();
}

QFont StorageChip::titleFont() const
{
    return sizedFont(font(), 11.5, m_selected ? QFont::DemiBold : QFont::Normal);
}

QFont StorageChip::countFont() const
{
    return sizedFont(font(), 10.5, QFont::Medium);
}

QSize StorageChip::sizeHint() const
{
    const QFontMetrics title(titleFont());
    const QFontMetrics count(countFont());
    // Padding, title, gap, count badge, then the icon with its own gap. A title of 40 and a count
    // of 12 with an icon give 18 + 40 + 5 + 12 + 10 + 19 = 104.
    int width = 2 * chipPadX + title.horizontalAdvance(m_title) + chipGap
        + count.horizontalAdvance(countText()) + 2 * countPadX;
    if (m_storage)
        width += placeIconSize + chipGap;
    // The tallest of title, badge and icon sets the height, so a large font grows the chip and a
    // small one still leaves room for the icon.
    const int height = 2 * chipPadY + std::max({title.height(), count.height() + 2 * countPadY, placeIconSize});
    return {width, height};
}

QSize StorageChip::minimumSizeHint() const
{
    // Room for the icon, a few letters of the title and the count.
    const QFontMetrics title(titleFont());
    const QFontMetrics count(countFont());
    int width = 2 * chipPadX + title.horizontalAdvance(QStringLiteral("W…W")) + chipGap
        + count.horizontalAdvance(countText()) + 2 * countPadX;
    if (m_storage)
        width += placeIconSize + chipGap;
    const QSize full = sizeHint();
    // Capped at the full width, since a title narrower than "W…W" would otherwise get a minimum
    // above its size hint.
    return {std::min(width, full.width()), full.height()};
}

int StorageChip::titleRoom() const
{
    const QFontMetrics count(countFont());
    // The reverse of the sum in sizeHint(): with a count of 12 and an icon, a chip 104 wide leaves
    // 40 for the title, and one squeezed to 90 leaves 26.
    int room = width() - 2 * chipPadX - chipGap - count.horizontalAdvance(countText()) - 2 * countPadX;
    if (m_storage)
        room -= placeIconSize + chipGap;
    // A chip narrower than its fixed parts would give a negative room.
    return std::max(room, 0);
}

QString StorageChip::shownTitle() const
{
    const QFontMetrics metrics(titleFont());
    // elidedText measures with fractions and may cut a title that fits its rounded width.
    if (metrics.horizontalAdvance(m_title) <= titleRoom())
        return m_title;
    // Cutting in the middle keeps both the start and the end of a long name readable.
    return metrics.elidedText(m_title, Qt::ElideMiddle, titleRoom());
}

void StorageChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor content = m_selected ? QColor(Qt::white) : primary;

    // Inset by half the width of the 0.5 pen, so that the outline is not clipped at the widget's
    // edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const double radius = capsule.height() / 2;
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
    } else {
        painter.setPen(QPen(withAlpha(primary, 0.10), 0.5));
        painter.setBrush(withAlpha(primary, 0.05));
    }
    painter.drawRoundedRect(capsule, radius, radius);

    int x = chipPadX;
    const int mid = height() / 2;
    if (m_storage) {
        // Asks for the pixmap at the screen's pixel ratio so that the icon stays sharp on dense
        // displays.
        const QPixmap icon = m_storage->icon().pixmap(QSize(placeIconSize, placeIconSize), devicePixelRatioF());
        painter.drawPixmap(QRect(x, mid - placeIconSize / 2, placeIconSize, placeIconSize), icon);
        x += placeIconSize + chipGap;
    }

    painter.setFont(titleFont());
    painter.setPen(content);
    const QString title = shownTitle();
    // Measures the title as shown, perhaps shortened, so that the badge follows it directly.
    const int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(title);
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += titleWidth + chipGap;

    const QFontMetrics countMetrics(countFont());
    // Centred on the chip: a count font 12 high gives a badge of 14, starting 7 above the middle.
    const QRectF badge(x, mid - (countMetrics.height() + 2 * countPadY) / 2.0,
                       countMetrics.horizontalAdvance(countText()) + 2 * countPadX,
                       countMetrics.height() + 2 * countPadY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? withAlpha(Qt::white, 0.25) : withAlpha(primary, 0.08));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setFont(countFont());
    painter.setPen(content);
    painter.drawText(badge, Qt::AlignCenter, countText());
}

// --- StorageFilterBar --------------------------------------------------------------------------

StorageFilterBar::StorageFilterBar(BrowserState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(10, 6, 10, 6 + 1); // the last pixel is the divider
    m_row->setSpacing(6);
    m_symbol = new FilterSymbol(this);
    m_row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // This stretch must stay the last item: it packs the chips to the left, and rebuild() inserts
    // them just before it.
    m_row->addStretch(1);

    // All four signals lead to the same full rebuild from the current state, so the order in which
    // they arrive does not matter.
    connect(state, &BrowserState::storageGroupsChanged, this, &StorageFilterBar::rebuild);
    connect(state, &BrowserState::storageTotalChanged, this, &StorageFilterBar::rebuild);
    connect(state, &BrowserState::storageFilterChanged, this, &StorageFilterBar::rebuild);
    connect(state, &BrowserState::locationChanged, this, &StorageFilterBar::rebuild);
    // The signals report later changes only, so the first set of chips is made here.
    rebuild();
}

QList<StorageChip *> StorageFilterBar::chips() const
{
    return m_chips;
}

bool StorageFilterBar::symbolActive() const
{
    // The cast holds because the constructor stores nothing but a FilterSymbol in m_symbol.
    return static_cast<FilterSymbol *>(m_symbol)->isActive();
}

void StorageFilterBar::rebuild()
{
    if (!m_state)
        return;
    // A chip may be the sender of the click that led here: it goes once the click is done.
    for (StorageChip *chip : std::as_const(m_chips)) {
        // Hidden at once, since deletion comes later and the old chips would otherwise stand
        // beside the new ones.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();

    const std::optional<QString> &filter = m_state->storageFilter();
    static_cast<FilterSymbol *>(m_symbol)->setActive(filter.has_value());

    auto add = [this](StorageChip *chip) {
        // The last index is the stretch. With only the symbol and the stretch in the row the count
        // is 2, so the first chip goes in at 1 and the next at 2.
        m_row->insertWidget(m_row->count() - 1, chip, 0, Qt::AlignVCenter);
        chip->show();
        m_chips.append(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] { chipClicked(chip); });
    };
    // A search that stopped at its limit holds only its first hits: "All" would not be true.
    const bool stopped = m_state->location().stoppedAtLimit();
    // A chip without a storage stands for no filter; chipClicked() recognises it by that.
    auto *all = new StorageChip(std::nullopt, stopped ? QStringLiteral("First") : QStringLiteral("All"),
                                m_state->storageTotal(), this);
    if (stopped)
        all->setToolTip(plainToolTip(QStringLiteral("The search stops at its first %1 results; more match. Type more "
                                                    "words to narrow it.")
                                         .arg(formatCount(m_state->location().paths().size()))));
    all->setSelected(!filter);
    add(all);
    for (const StorageGroup &group : m_state->storageGroups()) {
        auto *chip = new StorageChip(group.storage, group.storage.name, group.count, this);
        // If the filtered place has no group among the results, no chip is selected, though the
        // symbol still shows a filter.
        chip->setSelected(filter && *filter == group.storage.id);
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        // Connected only for chips made with a storage, which makes the dereference valid. exec()
        // waits until the menu closes, and the unique_ptr then deletes it.
        connect(chip, &QWidget::customContextMenuRequested, this, [this, chip](const QPoint &at) {
            const std::unique_ptr<QMenu> menu = contextMenu(*chip->storage());
            menu->exec(chip->mapToGlobal(at));
        });
        add(chip);
    }
}

void StorageFilterBar::chipClicked(StorageChip *chip)
{
    if (!m_state)
        return;
    if (!chip->storage()) {
        m_state->setStorageFilter(std::nullopt);
        return;
    }
    const QString id = chip->storage()->id;
    // A second click on the chosen place lifts the filter. With no filter set the comparison is
    // false, so the first click sets it.
    if (m_state->storageFilter() == id)
        m_state->setStorageFilter(std::nullopt);
    else
        m_state->setStorageFilter(id);
}

std::unique_ptr<QMenu> StorageFilterBar::contextMenu(const Storage &storage)
{
    auto menu = std::make_unique<QMenu>();
    // The actions hold the state weakly and their own copies of id and folder, so they do not
    // depend on the state or the passed storage outliving the menu.
    QPointer<BrowserState> state = m_state;
    menu->addAction(QStringLiteral("Show Only ") + storage.name, this, [state, id = storage.id] {
        if (state)
            state->setStorageFilter(id);
    });
    // This computer's place opens at home rather than at the root of the disk.
    const QString folder = storage.kind == Storage::Kind::local ? homeFolderPath() : storage.id;
    // Places other than the local one pass their id to goTo() as the folder.
    menu->addAction(QStringLiteral("Open ") + storage.name, this, [state, folder] {
        if (state)
            state->goTo(folder);
    });
    return menu;
}

void StorageFilterBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(103));
    // The divider fills the bottom pixel row, which the layout's extra bottom margin keeps free of
    // chips.
    painter.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(palette().color(QPalette::WindowText), 0.15));
}
