/*
 * Holds the fixed table of list columns and the arrangement laid over it: which columns show, in
 * what order and how wide. An arrangement is matched to the table by index, so index i means the
 * same column in both, and index 0 is treated as Name throughout. Loading turns stored JSON into a
 * complete arrangement or falls back to the defaults, and saving writes it back by column id. For
 * display, the stored widths are fitted to the available pixels without being changed, so a narrow
 * window leaves no trace in the settings.
 */
#include "views/ListColumns.h"

#include "platform/Settings.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace {

// Loading and saving share this key; with a new name, arrangements already stored would no longer
// be found.
const QString settingsKey = QStringLiteral("listColumns");

} // namespace

namespace ListColumns {

const QList<ListColumn> &all()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    // Name has to stay first, because the width fitting starts its loops at 1 and gives column 0
    // the remainder. The numbers in a row are minimum and ideal width, then, after the two flags,
    // the comfortable width.
    static const QList<ListColumn> columns = {
        {QStringLiteral("name"), QStringLiteral("Name"), SortKey::name, 200, 360, false, true, 0},
        {QStringLiteral("modified"), QStringLiteral("Date Modified"), SortKey::modified, 110, 160, true, true, 220},
        {QStringLiteral("created"), QStringLiteral("Date Created"), SortKey::created, 110, 160, true, false, 220},
        {QStringLiteral("added"), QStringLiteral("Date Added"), SortKey::added, 110, 160, true, false, 220},
        {QStringLiteral("size"), QStringLiteral("Size"), SortKey::size, 60, 80, true, true, 110},
        {QStringLiteral("kind"), QStringLiteral("Kind"), SortKey::kind, 80, 130, true, true, 200},
        {QStringLiteral("tags"), QStringLiteral("Tags"), SortKey::tags, 40, 60, true, true, 90},
    };
    return columns;
}

int indexOf(const QString &id)
{
    const QList<ListColumn> &columns = all();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).id == id)
            return i;
    }
    return -1;
}

int columnOf(SortKey key)
{
    // The first match wins, and a key that no column sorts by gives -1, which callers must check
    // before using it as an index.
    const QList<ListColumn> &columns = all();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).sortKey == key)
            return i;
    }
    return -1;
}

std::optional<QString> revealedBy(GroupKey key)
{
    // The strings are ids from the table, so a result can go straight to indexOf.
    switch (key) {
    case GroupKey::added: return QStringLiteral("added");
    case GroupKey::modified: return QStringLiteral("modified");
    case GroupKey::created: return QStringLiteral("created");
    default: return std::nullopt;
    }
}

} // namespace ListColumns

ColumnCustomization ColumnCustomization::defaults()
{
    ColumnCustomization custom;
    const QList<ListColumn> &columns = ListColumns::all();
    for (int i = 0; i < columns.size(); ++i)
        custom.columns.append({columns.at(i).shownByDefault, i, columns.at(i).idealWidth});
    return custom;
}

QJsonObject ColumnCustomization::toJson() const
{
    QJsonArray array;
    const QList<ListColumn> &listColumns = ListColumns::all();
    // Entries are written in table order; the place on screen travels only in "position". Stopping
    // at the shorter list keeps both lookups in range.
    for (int i = 0; i < columns.size() && i < listColumns.size(); ++i) {
        array.append(QJsonObject{{QStringLiteral("id"), listColumns.at(i).id},
                                 {QStringLiteral("visible"), columns.at(i).visible},
                                 {QStringLiteral("position"), columns.at(i).position},
                                 {QStringLiteral("width"), columns.at(i).width}});
    }
    return {{QStringLiteral("columns"), array}};
}

std::optional<ColumnCustomization> ColumnCustomization::fromJson(const QJsonObject &object)
{
    const QJsonValue list = object.value(QStringLiteral("columns"));
    if (!list.isArray())
        return std::nullopt;
    const QList<ListColumn> &listColumns = ListColumns::all();
    // Starting from the defaults means a column the data leaves out already has its visibility and
    // width; only its position is set again below.
    ColumnCustomization custom = defaults();
    QList<bool> named(listColumns.size(), false);
    QList<std::pair<int, int>> placed; // stored position, column
    for (const QJsonValue &value : list.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject entry = value.toObject();
        const QJsonValue id = entry.value(QStringLiteral("id"));
        const QJsonValue visible = entry.value(QStringLiteral("visible"));
        const QJsonValue position = entry.value(QStringLiteral("position"));
        const QJsonValue width = entry.value(QStringLiteral("width"));
        if (!id.isString() || !visible.isBool() || !position.isDouble() || !width.isDouble())
            return std::nullopt;
        const int column = ListColumns::indexOf(id.toString());
        // The sign is tested first, since named.at(-1) would be out of range.
        if (column < 0 || named.at(column))
            return std::nullopt;
        const double at = position.toDouble(), wide = width.toDouble();
        // A fractional position such as 1.5 differs from its int form and is refused. The width
        // test is negated as a whole so that NaN fails it too, and its upper bound keeps int(wide)
        // within range.
        if (at != double(int(at)) || at < 0 || !(wide >= 0 && wide < 1e6))
            return std::nullopt;
        named[column] = true;
        placed.append({int(at), column});
        Column &stored = custom.columns[column];
        // A stored "visible": false is overruled for a column that cannot be hidden, and a width
        // under the minimum is raised, rather than the data being refused.
        stored.visible = visible.toBool() || !listColumns.at(column).canHide;
        stored.width = std::max(listColumns.at(column).minWidth, int(wide));
    }
    // Once sorted, a permutation must read 0, 1, 2 and so on. Positions 0, 1, 1 fail at the third
    // entry and 0, 2 at the second. An empty array passes and yields the defaults.
    std::sort(placed.begin(), placed.end());
    for (int i = 0; i < placed.size(); ++i) {
        if (placed.at(i).first != i)
            return std::nullopt;
    }
    // With three columns named, positions 0 to 2 are taken and the other four get 3 to 6 in table
    // order.
    int next = int(placed.size());
    for (const auto &[position, column] : std::as_const(placed))
        custom.columns[column].position = position;
    for (int column = 0; column < listColumns.size(); ++column) {
        if (!named.at(column))
            custom.columns[column].position = next++;
    }
    return custom;
}

QList<int> ColumnCustomization::order() const
{
    // Turns positions per column into columns per place: positions 2, 0, 1 give the order 1, 2, 0.
    // The sort is stable, so columns with equal positions stay in table order.
    QList<int> order(columns.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return columns.at(a).position < columns.at(b).position; });
    return order;
}

bool ColumnCustomization::reveal(int column)
{
    // An index of -1 from a failed lookup is accepted and changes nothing.
    if (column < 0 || column >= columns.size() || columns.at(column).visible)
        return false;
    columns[column].visible = true;
    return true;
}

ColumnCustomization loadColumnCustomization(const Settings &settings)
{
    // One bad entry discards the whole stored object, not just that entry. The defaults are
    // returned but not written back.
    if (const std::optional<QJsonObject> object = settings.jsonObject(settingsKey)) {
        if (std::optional<ColumnCustomization> custom = ColumnCustomization::fromJson(*object))
            return *custom;
    }
    return ColumnCustomization::defaults();
}

void saveColumnCustomization(Settings &settings, const ColumnCustomization &columns)
{
    settings.setJson(settingsKey, columns.toJson());
}

QList<int> ColumnCustomization::fittedWidths(int available, const QList<int> &floors) const
{
    // Needs at least the Name entry in columns, and no more entries than the table has, because
    // minimum is indexed by the same column numbers.
    const QList<ListColumn> &listColumns = ListColumns::all();
    QList<int> minimum(listColumns.size(), 0);
    for (int column = 0; column < listColumns.size(); ++column)
        minimum[column] = std::max(listColumns.at(column).minWidth, column < floors.size() ? floors.at(column) : 0);
    QList<int> widths(columns.size(), 0);
    int others = 0;
    int othersSlack = 0; // what the other columns have above their minimum
    for (int column = 1; column < columns.size(); ++column) {
        if (!columns.at(column).visible)
            continue;
        widths[column] = std::max(minimum.at(column), columns.at(column).width);
        others += widths.at(column);
        othersSlack += widths.at(column) - minimum.at(column);
    }
    const int nameMinimum = listColumns.at(0).minWidth;
    const int overflow = nameMinimum + others - available;
    // With the default columns, the others take 430 and have 140 of slack. At 560 available the
    // overflow is 200 + 430 - 560 = 70, so Date Modified gives 25, Size 10, Kind 25 and Tags 10,
    // which leaves Name exactly 200.
    if (overflow > 0 && othersSlack > 0) {
        // Each column gives up its share of the overflow, rounded so that the shares add up.
        const int given = std::min(overflow, othersSlack);
        int taken = 0;
        int slackSeen = 0;
        for (int column = 1; column < columns.size(); ++column) {
            if (!columns.at(column).visible)
                continue;
            const int slack = widths.at(column) - minimum.at(column);
            slackSeen += slack;
            // Subtracting running totals, not separately rounded shares, makes the last total
            // equal given, so no pixel is lost. The product is taken in 64 bits to avoid overflow.
            const int upTo = int(qint64(given) * slackSeen / othersSlack);
            widths[column] -= upTo - taken;
            others -= upTo - taken;
            taken = upTo;
        }
    }
    const int extra = available - others - listColumns.at(0).idealWidth;
    if (extra > 1) {
        // A wide list: the dates, sizes and kinds get room to breathe too, not only Name.
        int growable = 0;
        for (int column = 1; column < columns.size(); ++column) {
            if (columns.at(column).visible && !sizedByHand(column))
                growable += listColumns.at(column).idealWidth;
        }
        // With the default columns at 1000 available, extra is 1000 - 430 - 360 = 210 and share
        // 105. Date Modified, Size, Kind and Tags grow by 39, 19, 32 and 15, and Name ends at 465.
        const int share = extra / 2;
        int given = 0;
        int weightSeen = 0;
        for (int column = 1; column < columns.size() && growable > 0; ++column) {
            if (!columns.at(column).visible || sizedByHand(column))
                continue;
            weightSeen += listColumns.at(column).idealWidth;
            const int upTo = int(qint64(share) * weightSeen / growable);
            const int room = std::max(0, listColumns.at(column).comfortableWidth - widths.at(column));
            const int grown = std::min(upTo - given, room);
            widths[column] += grown;
            others += grown;
            // Advances by the full share even when room cut the growth short. What a column could
            // not use therefore goes to Name, not to the next column.
            given = upTo;
        }
    }
    // Below 120 pixels Name stops shrinking, and the widths then add up to more than available.
    widths[0] = std::max(std::min(nameMinimum, nameFloor), available - others);
    return widths;
}

bool ColumnCustomization::sizedByHand(int column) const
{
    // A width dragged to exactly the ideal counts as not set by hand, and Name never counts.
    return column > 0 && column < columns.size()
        && columns.at(column).width != ListColumns::all().at(column).idealWidth;
}
