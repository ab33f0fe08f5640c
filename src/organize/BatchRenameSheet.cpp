/*
 * A dialog that renames a batch of files by rules and previews the result while the rules change.
 * The constructor fixes the paths, builds the controls and starts loadItems; once the facts
 * arrive, refreshPreview turns m_facts and m_rules into rows for m_model. Control edits flow into
 * m_rules through the slots made in buildForm, and setRules and reset flow back through showRules,
 * with m_showingRules stopping the echo. rename plans from the model's rows and hands the work to
 * the engine, then finishRename selects the results and closes the sheet.
 */
#include "organize/BatchRenameSheet.h"

#include "browser/BrowserState.h"
#include "core/FutureResult.h"
#include "fileops/FileOps.h"
#include "organize/OrganizeGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "organize/RenamePreviewModel.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "widgets/PlainLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace {

const QColor warningOrange(0xE6, 0x7E, 0x22);

// The sizes are given as on a 13-point system font and scaled to the font in use.
QFont sized(QFont font, qreal points, QFont::Weight weight = QFont::Normal)
{
    // On a 10-point font, a size of 11 becomes 10 * 11 / 13, about 8.5 points.
    font.setPointSizeF(font.pointSizeF() * points / 13.0);
    font.setWeight(weight);
    return font;
}

QFrame *divider(QFrame::Shape shape)
{
    auto *line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The separator choices: what the picker shows and the text it stands for.
const QList<std::pair<QString, QString>> &separatorChoices()
{
    static const QList<std::pair<QString, QString>> choices = {
        {QStringLiteral("Space"), QStringLiteral(" ")},
        {QStringLiteral("-"), QStringLiteral("-")},
        {QStringLiteral("_"), QStringLiteral("_")},
        {QStringLiteral(" - "), QStringLiteral(" - ")},
        {QStringLiteral("None"), QString()},
    };
    return choices;
}

// The item data holds the separator text itself, which the slots read back and selectData searches
// for, so the shown label can differ from it, as "Space" does.
QComboBox *separatorPicker()
{
    auto *box = new QComboBox;
    for (const auto &[shown, value] : separatorChoices())
        box->addItem(shown, value);
    return box;
}

// N is deduced from the array, so the picker offers exactly the listed cases in their order. The
// data is stored as int; selectData has to be given an int too, and the slots cast it back to the
// enum.
template <typename Enum, size_t N>
QComboBox *enumPicker(const Enum (&cases)[N])
{
    auto *box = new QComboBox;
    for (Enum value : cases)
        box->addItem(RenameRules::label(value), int(value));
    return box;
}

// A value that isn't among the entries selects the first one instead of leaving the box blank: a
// separator of "+" shows as Space.
void selectData(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

// One preview row: the name now (small, secondary), then a symbol and the new name, then
// the problem in orange when there is one.
class RenamePreviewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int padding = 3;

    // The height must add up the same lines, font sizes and gaps that paint uses, or text would be
    // cut off. Rows with a problem get a third line.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFont base = option.font;
        int height = QFontMetrics(sized(base, 11)).height() + 2 + QFontMetrics(sized(base, 12.5)).height();
        if (index.data(RenamePreviewModel::ProblemRole).isValid())
            height += 2 + QFontMetrics(sized(base, 10.5)).height();
        return {200, height + 2 * padding};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style draws the row's background and selection first, with text and icon blanked, or
        // the display text could show beneath the names painted by hand. This relies on
        // option.widget being set, as item views do.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On a selected row every colour gives way to the highlighted text colour, the orange of
        // the problem line included, so the text stays readable; only the warning symbol keeps its
        // orange.
        const QColor secondary = selected ? primary : palette.color(QPalette::PlaceholderText);
        const auto state = RenamePreviewModel::RowState(index.data(RenamePreviewModel::StateRole).toInt());
        const QString current = index.data(RenamePreviewModel::CurrentNameRole).toString();
        const QString newName = index.data(RenamePreviewModel::NewNameRole).toString();
        const QVariant problem = index.data(RenamePreviewModel::ProblemRole);

        // From here area is the space still free: after each line its top moves down by that
        // line's height plus the gap of 2 counted in sizeHint.
        QRect area = option.rect.adjusted(8, padding, -8, -padding);
        // The view uses one painter for many rows, so the font and pen set here are put back at
        // the end.
        painter->save();
        const QFont small = sized(option.font, 11);
        painter->setFont(small);
        painter->setPen(secondary);
        const int smallHeight = QFontMetrics(small).height();
        // Cutting in the middle keeps both the start of the name and its extension in sight.
        painter->drawText(QRect(area.left(), area.top(), area.width(), smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(current, Qt::ElideMiddle, area.width()));
        area.setTop(area.top() + smallHeight + 2);

        QString symbol;
        QColor symbolColor;
        QFont nameFont = sized(option.font, 12.5);
        QColor nameColor = primary;
        switch (state) {
        case RenamePreviewModel::RowState::problem:
            symbol = QStringLiteral("dialog-warning");
            symbolColor = warningOrange;
            // A problem row whose name stays the same is dimmed like an unchanged one; one that
            // has a new name keeps the weight of a change, so the rejected name stands out.
            if (newName == current) {
                nameColor = secondary;
            } else {
                nameFont.setWeight(QFont::Medium);
            }
            break;
        case RenamePreviewModel::RowState::unchanged:
            symbol = QStringLiteral("velto-equal");
            symbolColor = secondary;
            nameColor = secondary;
            break;
        case RenamePreviewModel::RowState::changes:
            symbol = QStringLiteral("velto-renamed-to");
            symbolColor = selected ? primary : palette.color(QPalette::Highlight);
            nameFont.setWeight(QFont::Medium);
            break;
        }
        const int nameHeight = QFontMetrics(nameFont).height();
        const int symbolSide = QFontMetrics(sized(option.font, 9)).height();
        // Centres the symbol on the name line: with a line height of 18 and a symbol of 12, it
        // starts 3 pixels down.
        paintSymbol(*painter, symbol,
                            QRectF(area.left(), area.top() + (nameHeight - symbolSide) / 2.0, symbolSide, symbolSide),
                            symbolColor);
        const int nameLeft = area.left() + symbolSide + 4;
        painter->setFont(nameFont);
        painter->setPen(nameColor);
        painter->drawText(QRect(nameLeft, area.top(), area.right() - nameLeft, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(newName, Qt::ElideMiddle, area.right() - nameLeft));
        area.setTop(area.top() + nameHeight + 2);

        // The same test as in sizeHint, so the third line is drawn just where room was made for
        // it.
        if (problem.isValid()) {
            const QFont problemFont = sized(option.font, 10.5);
            painter->setFont(problemFont);
            painter->setPen(selected ? primary : warningOrange);
            painter->drawText(QRect(area.left(), area.top(), area.width(), QFontMetrics(problemFont).height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(problemFont).elidedText(problem.toString(), Qt::ElideRight, area.width()));
        }
        painter->restore();
    }
};

// The form passes its already reduced font as base, and 13 of 13 leaves that size alone, so
// headers stand out by weight and the space above them, not by size.
QLabel *sectionHeader(const QString &text, const QFont &base)
{
    auto *label = new PlainLabel(text);
    label->setFont(sized(base, 13, QFont::DemiBold));
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

} // namespace

BatchRenameSheet::BatchRenameSheet(BrowserState &state, FileOps &engine, Settings &settings, QWidget *parent)
    : QDialog(parent)
    , m_state(&state)
    , m_engine(engine)
    , m_model(new RenamePreviewModel(this))
{
    registerOrganizeGlyphs();
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    // The batch: the selection in display order, else everything listed.
    m_paths = state.selectedPaths();
    // m_paths has to be filled before title() is called below, since the title counts it.
    if (m_paths.isEmpty()) {
        for (const FileItem &item : state.items())
            m_paths.append(item.path());
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 10);
    header->setSpacing(8);
    auto *icon = new PlainLabel;
    const int iconSide = fontMetrics().height();
    icon->setPixmap(symbolIcon(QStringLiteral("velto-text-cursor"), iconSide, palette().color(QPalette::Highlight))
                        .pixmap(iconSide, iconSide));
    m_title = new PlainLabel(title());
    m_title->setFont(sized(font(), 14.5, QFont::DemiBold));
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setObjectName(QStringLiteral("reset"));
    m_reset->setFlat(true);
    // Dialog buttons are auto-default unless told otherwise, and Return could then press Reset
    // instead of Rename. Cancel is set the same way.
    m_reset->setAutoDefault(false);
    m_reset->setCursor(Qt::PointingHandCursor);
    QPalette link = m_reset->palette();
    // A flat button has no frame to mark it, so its text takes the link colour.
    link.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
    m_reset->setPalette(link);
    header->addWidget(icon);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_reset);
    layout->addLayout(header);

    auto *band = new QWidget;
    band->setFixedHeight(bandHeight);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setWidget(buildForm());
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(330);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bandLayout->addWidget(scroll);
    bandLayout->addWidget(divider(QFrame::VLine));
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("preview"));
    m_list->setMinimumWidth(380);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RenamePreviewDelegate(m_list));
    // Rows with a problem are taller; with uniform sizes the view would assume one height for all
    // of them.
    m_list->setUniformItemSizes(false);
    // The list is for reading only: it takes neither selection nor focus, so the keyboard stays
    // with the form.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bandLayout->addWidget(m_list, 1);
    layout->addWidget(band);
    layout->addWidget(divider(QFrame::HLine));
    layout->addWidget(buildFooter());

    // m_cancel and m_rename are created in buildFooter, so these connections can't be made any
    // earlier.
    connect(m_reset, &QPushButton::clicked, this, &BatchRenameSheet::reset);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_rename, &QPushButton::clicked, this, &BatchRenameSheet::rename);
    connect(m_model, &RenamePreviewModel::countsChanged, this, &BatchRenameSheet::updateFooter);

    setWindowTitle(title());
    // loadItems may preset m_rules, so showRules has to follow it, or the controls would show the
    // defaults while the preview used the presets.
    loadItems(settings);
    showRules();
    updateFooter();
    m_find->setFocus();
}

BatchRenameSheet::~BatchRenameSheet() = default;

QString BatchRenameSheet::renameTitle(int count)
{
    return QStringLiteral("Rename %1 Item%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString BatchRenameSheet::title() const
{
    return renameTitle(int(m_paths.size()));
}

// Creates the controls, lays them out in rows and connects them. The connections come last and
// write into m_rules; the starting values are set afterwards by showRules. The object names given
// here are what showsControl looks up.
QWidget *BatchRenameSheet::buildForm()
{
    auto *form = new QWidget;
    m_form = new QFormLayout(form);
    m_form->setContentsMargins(14, 6, 14, 14);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const QFont small = sized(font(), 12);
    form->setFont(small);

    // Returns the widget with its own type, so a control can be created, named and stored in its
    // member in one expression.
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    m_form->addRow(sectionHeader(QStringLiteral("Find and replace"), small));
    m_find = named(new QLineEdit, "find");
    m_replace = named(new QLineEdit, "replace");
    m_form->addRow(QStringLiteral("Find"), m_find);
    m_form->addRow(QStringLiteral("Replace with"), m_replace);
    // A form row takes one field, so the two check boxes share a container. The number steppers
    // below do the same.
    auto *checks = new QWidget;
    auto *checksLayout = new QHBoxLayout(checks);
    checksLayout->setContentsMargins(0, 0, 0, 0);
    m_regex = named(new QCheckBox(QStringLiteral("Regular expression")), "regex");
    m_matchCase = named(new QCheckBox(QStringLiteral("Match case")), "matchCase");
    m_regex->setFont(sized(font(), 11.5));
    m_matchCase->setFont(m_regex->font());
    checksLayout->addWidget(m_regex);
    checksLayout->addWidget(m_matchCase);
    checksLayout->addStretch(1);
    m_form->addRow(checks);

    m_form->addRow(sectionHeader(QStringLiteral("Change"), small));
    m_caseMode = named(enumPicker(RenameRules::caseModes), "caseMode");
    m_prefix = named(new QLineEdit, "prefix");
    m_prefix->setPlaceholderText(QStringLiteral("Prefix"));
    m_suffix = named(new QLineEdit, "suffix");
    m_suffix->setPlaceholderText(QStringLiteral("Suffix"));
    m_form->addRow(QStringLiteral("Case"), m_caseMode);
    m_form->addRow(QStringLiteral("Add before"), m_prefix);
    m_form->addRow(QStringLiteral("Add after"), m_suffix);

    m_number = named(new QCheckBox(QStringLiteral("Number the items")), "number");
    m_form->addRow(divider(QFrame::HLine));
    m_form->addRow(m_number);
    m_numberPosition = named(enumPicker(RenameRules::numberPositions), "numberPosition");
    m_form->addRow(QStringLiteral("Position"), m_numberPosition);
    // Both spin boxes become children of this container, and it is the container that the form
    // knows as the row; updateVisibility and showsControl depend on that.
    auto *steppers = named(new QWidget, "steppers");
    auto *steppersLayout = new QHBoxLayout(steppers);
    steppersLayout->setContentsMargins(0, 0, 0, 0);
    m_start = named(new QSpinBox, "start");
    // These limits, and those of the digits below, are also the bounds showRules clamps to.
    m_start->setRange(0, 99999);
    m_start->setPrefix(QStringLiteral("Start "));
    m_padding = named(new QSpinBox, "padding");
    m_padding->setRange(1, 8);
    m_padding->setPrefix(QStringLiteral("Digits "));
    steppersLayout->addWidget(m_start);
    steppersLayout->addWidget(m_padding);
    m_form->addRow(steppers);
    m_separator = named(separatorPicker(), "separator");
    m_form->addRow(QStringLiteral("Separator"), m_separator);

    m_form->addRow(sectionHeader(QStringLiteral("Date"), small));
    m_dateSource = named(enumPicker(RenameRules::dateSources), "dateSource");
    m_dateFormat = named(enumPicker(RenameRules::dateFormats), "dateFormat");
    m_datePosition = named(enumPicker(RenameRules::datePositions), "datePosition");
    m_dateSeparator = named(separatorPicker(), "dateSeparator");
    m_form->addRow(QStringLiteral("Insert date"), m_dateSource);
    m_form->addRow(QStringLiteral("Format"), m_dateFormat);
    m_form->addRow(QStringLiteral("Position"), m_datePosition);
    m_form->addRow(QStringLiteral("Separator"), m_dateSeparator);

    m_form->addRow(sectionHeader(QStringLiteral("Extension"), small));
    m_extMode = named(enumPicker(RenameRules::extModes), "extMode");
    m_newExt = named(new QLineEdit, "newExt");
    m_newExt->setPlaceholderText(QStringLiteral("pdf"));
    m_form->addRow(QStringLiteral("Extension"), m_extMode);
    m_form->addRow(QStringLiteral("New extension"), m_newExt);

    // Every control writes its field and recomputes the preview.
    const auto edit = [this](auto change) {
        return [this, change](auto value) {
            // While showRules sets the controls, their signals end here. Otherwise each changed
            // control would recompute the preview, and a clamped number would be written back into
            // m_rules.
            if (m_showingRules)
                return;
            change(m_rules, value);
            updateVisibility();
            refreshPreview();
        };
    };
    connect(m_find, &QLineEdit::textChanged, this, edit([](RenameRules &r, const QString &v) { r.find = v; }));
    connect(m_replace, &QLineEdit::textChanged, this, edit([](RenameRules &r, const QString &v) { r.replace = v; }));
    connect(m_regex, &QCheckBox::toggled, this, edit([](RenameRules &r, bool v) { r.regex = v; }));
    connect(m_matchCase, &QCheckBox::toggled, this, edit([](RenameRules &r, bool v) { r.matchCase = v; }));
    connect(m_prefix, &QLineEdit::textChanged, this, edit([](RenameRules &r, const QString &v) { r.prefix = v; }));
    connect(m_suffix, &QLineEdit::textChanged, this, edit([](RenameRules &r, const QString &v) { r.suffix = v; }));
    connect(m_number, &QCheckBox::toggled, this, edit([](RenameRules &r, bool v) { r.number = v; }));
    connect(m_start, &QSpinBox::valueChanged, this, edit([](RenameRules &r, int v) { r.start = v; }));
    connect(m_padding, &QSpinBox::valueChanged, this, edit([](RenameRules &r, int v) { r.padding = v; }));
    connect(m_newExt, &QLineEdit::textChanged, this, edit([](RenameRules &r, const QString &v) { r.newExt = v; }));
    // The signal brings an index, which means nothing to the rules, so the slot passes on the
    // item's data instead. Reordering the entries of a picker therefore doesn't change what is
    // stored.
    const auto picked = [this, edit](QComboBox *box, auto change) {
        connect(box, &QComboBox::currentIndexChanged, this,
                [box, apply = edit(change)](int) { apply(box->currentData()); });
    };
    picked(m_caseMode, [](RenameRules &r, const QVariant &v) { r.caseMode = RenameRules::CaseMode(v.toInt()); });
    picked(m_numberPosition,
           [](RenameRules &r, const QVariant &v) { r.numberPosition = RenameRules::NumberPosition(v.toInt()); });
    picked(m_separator, [](RenameRules &r, const QVariant &v) { r.separator = v.toString(); });
    picked(m_dateSource, [](RenameRules &r, const QVariant &v) { r.dateSource = RenameRules::DateSource(v.toInt()); });
    picked(m_dateFormat, [](RenameRules &r, const QVariant &v) { r.dateFormat = RenameRules::DateFormat(v.toInt()); });
    picked(m_datePosition, [](RenameRules &r, const QVariant &v) { r.datePosition = RenameRules::DatePosition(v.toInt()); });
    picked(m_dateSeparator, [](RenameRules &r, const QVariant &v) { r.dateSeparator = v.toString(); });
    picked(m_extMode, [](RenameRules &r, const QVariant &v) { r.extMode = RenameRules::ExtMode(v.toInt()); });
    return form;
}

QWidget *BatchRenameSheet::buildFooter()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    const QFont twelve = sized(font(), 12);
    m_statusIcon = new PlainLabel;
    const int side = QFontMetrics(twelve).height();
    // The icon is drawn once; updateFooter only shows or hides it.
    m_statusIcon->setPixmap(symbolIcon(QStringLiteral("dialog-warning"), side, warningOrange).pixmap(side, side));
    m_status = new PlainLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(twelve);
    m_progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as no step count is followed here.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(60);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    m_rename = new QPushButton(QStringLiteral("Rename"));
    // As the default button it answers Return from the text fields; while updateFooter has it
    // disabled, Return does nothing.
    m_rename->setDefault(true);
    row->addWidget(m_statusIcon);
    row->addWidget(m_status);
    row->addStretch(1);
    row->addWidget(m_progress);
    row->addWidget(m_cancel);
    row->addWidget(m_rename);
    return footer;
}

void BatchRenameSheet::loadItems(Settings &settings)
{
    // The presets cover these three fields only; the others keep their defaults.
    if (settings.string(QStringLiteral("VeltoSnapshot"))) {
        m_rules.find = settings.stringValue(QStringLiteral("VeltoRenameFind"));
        m_rules.replace = settings.stringValue(QStringLiteral("VeltoRenameReplace"));
        m_rules.prefix = settings.stringValue(QStringLiteral("VeltoRenamePrefix"));
    }
    // The worker gets its own copy of the list and never touches the sheet, which may be closed
    // while the facts are being read.
    const QStringList paths = m_paths;
    onFutureResult(this, QtConcurrent::run([paths] { return RenameFacts::read(paths); }), [this](const RenameFacts &facts) {
        // m_facts must be set first, since refreshPreview returns early without it. The first
        // previewUpdated is therefore emitted just before ready, and whoever hears ready finds the
        // preview filled.
        m_facts = facts;
        refreshPreview();
        Q_EMIT ready();
    });
}

void BatchRenameSheet::refreshPreview()
{
    // Rules can be edited before the facts arrive; the edits stay in m_rules and go into the first
    // preview.
    if (!m_facts)
        return;
    m_model->setRows(renamePreview(*m_facts, m_rules));
    // Called directly because the status can change even when the counts don't: once the facts are
    // in, "Reading the items…" must give way although no name changes.
    updateFooter();
    Q_EMIT previewUpdated();
}

// showRules silences the controls' slots, so the preview has to be refreshed here by hand, and
// just once for the whole set of rules.
void BatchRenameSheet::setRules(const RenameRules &rules)
{
    m_rules = rules;
    showRules();
    refreshPreview();
}

// Goes back to the plain defaults, so presets taken from the settings are cleared too.
void BatchRenameSheet::reset()
{
    setRules(RenameRules());
}

// Copies m_rules into the controls. The flag is up for the whole run, so m_rules, which r refers
// to, can't change halfway through.
void BatchRenameSheet::showRules()
{
    m_showingRules = true;
    const RenameRules &r = m_rules;
    m_find->setText(r.find);
    m_replace->setText(r.replace);
    m_regex->setChecked(r.regex);
    m_matchCase->setChecked(r.matchCase);
    selectData(m_caseMode, int(r.caseMode));
    m_prefix->setText(r.prefix);
    m_suffix->setText(r.suffix);
    m_number->setChecked(r.number);
    selectData(m_numberPosition, int(r.numberPosition));
    // Clamping comes before the narrowing to int, so a large number can't wrap: a start of 250000
    // shows as 99999. The value in m_rules is left as it was.
    m_start->setValue(int(std::clamp<qint64>(r.start, m_start->minimum(), m_start->maximum())));
    m_padding->setValue(int(std::clamp<qint64>(r.padding, m_padding->minimum(), m_padding->maximum())));
    selectData(m_separator, r.separator);
    selectData(m_dateSource, int(r.dateSource));
    selectData(m_dateFormat, int(r.dateFormat));
    selectData(m_datePosition, int(r.datePosition));
    selectData(m_dateSeparator, r.dateSeparator);
    selectData(m_extMode, int(r.extMode));
    m_newExt->setText(r.newExt);
    m_showingRules = false;
    // The slots that normally do this were held back, so the rows are brought up to date once at
    // the end.
    updateVisibility();
}

// Works from m_rules and not from the controls, so it gives the same result after an edit and
// after showRules.
void BatchRenameSheet::updateVisibility()
{
    const bool regex = m_rules.regex;
    m_find->setPlaceholderText(regex ? QStringLiteral("Pattern, like (\\d+)") : QStringLiteral("Text to find"));
    m_replace->setPlaceholderText(regex ? QStringLiteral("Use $1, $2 for groups") : QStringLiteral("Leave empty to remove"));
    const bool number = m_rules.number;
    m_form->setRowVisible(m_numberPosition, number);
    // The form only knows the widgets placed directly in it, so the row is named by the steppers'
    // container, the parent of m_start.
    m_form->setRowVisible(m_start->parentWidget(), number);
    m_form->setRowVisible(m_separator, number && m_rules.numberPosition != RenameRules::NumberPosition::replace);
    const bool date = m_rules.dateSource != RenameRules::DateSource::none;
    m_form->setRowVisible(m_dateFormat, date);
    m_form->setRowVisible(m_datePosition, date);
    m_form->setRowVisible(m_dateSeparator, date);
    m_form->setRowVisible(m_newExt, m_rules.extMode == RenameRules::ExtMode::change);
    // The comparison is with the same value reset() sets, so the button is off when a reset would
    // change nothing.
    m_reset->setEnabled(!(m_rules == RenameRules()));
}

bool BatchRenameSheet::showsControl(const QString &objectName) const
{
    QWidget *control = findChild<QWidget *>(objectName);
    if (!control)
        return false;
    // A control inside a row's container (the steppers) shows with its row.
    for (QWidget *widget = control; widget; widget = widget->parentWidget()) {
        // getWidgetPosition gives -1 for a widget the form doesn't hold, and the loop climbs on.
        // For "start" the spin box itself isn't found, but its parent, the steppers, is. A control
        // outside the form, such as "status", runs out of parents and counts as not shown.
        int row = -1;
        QFormLayout::ItemRole role;
        m_form->getWidgetPosition(widget, &row, &role);
        if (row >= 0)
            return m_form->isRowVisible(row);
    }
    return false;
}

QString BatchRenameSheet::statusText() const
{
    return m_status->text();
}

// Brings the status, the Rename button and the progress bar in line with the model's counts and
// m_working. Code that changes m_working has to call this afterwards, since nothing else passes
// the change on.
void BatchRenameSheet::updateFooter()
{
    const int problems = m_model->problemCount();
    const int changed = m_model->changedCount();
    QPalette palette = m_status->palette();
    // Problems take precedence in the text: with 2 problems and 5 changes it reads "2 can't be
    // renamed" and doesn't mention the changes.
    if (problems > 0) {
        m_status->setText(QStringLiteral("%1 can't be renamed").arg(problems));
        palette.setColor(QPalette::WindowText, warningOrange);
    } else if (changed > 0) {
        m_status->setText(QStringLiteral("%1 name%2 will change. You can undo with Ctrl+Z.")
                              .arg(changed)
                              .arg(changed == 1 ? QString() : QStringLiteral("s")));
        palette.setColor(QPalette::WindowText, this->palette().color(QPalette::PlaceholderText));
    } else {
        // An empty batch has nothing to wait for, so it doesn't claim to be reading.
        m_status->setText(m_facts || m_paths.isEmpty() ? QStringLiteral("No names change yet") : QStringLiteral("Reading the items…"));
        palette.setColor(QPalette::WindowText, this->palette().color(QPalette::PlaceholderText));
    }
    m_status->setPalette(palette);
    m_statusIcon->setVisible(problems > 0);
    // Problems alone don't turn the button off: with 2 problems and 5 changes it stays enabled,
    // and it goes off when no name changes or a rename is running.
    m_rename->setEnabled(changed > 0 && !m_working);
    m_progress->setVisible(m_working);
}

void BatchRenameSheet::rename()
{
    // This method is public and can be called without the button, so it guards against a second
    // run itself.
    if (m_working)
        return;
    const QList<RenamePreview> &rows = m_model->rows();
    // The plan is made from the rows on show, so what runs matches the preview. With no steps the
    // sheet stays open and nothing starts.
    const QList<FileOp> ops = renamePlan(rows);
    if (ops.isEmpty())
        return;
    QStringList newPaths;
    // Collects where each renamed item will end up, for finishRename to select: "/a/b.txt" with
    // the new name "c.txt" gives "/a/c.txt".
    for (const RenamePreview &row : rows) {
        if (renamesItem(row))
            newPaths.append(standardizedPath(childPath(parentFolder(row.path), row.newName)));
    }
    // Set before the engine starts, so the button is already off and the progress bar showing
    // while the steps run.
    m_working = true;
    updateFooter();
    FileOps::BatchRules batch;
    batch.allOrNothing = true;
    // The title counts the items that really get a new name, not the whole batch: 3 changes among
    // 5 items read "Rename 3 Items". The callback keeps its own copy of newPaths, which is local
    // to this method.
    onFutureResult(this, m_engine.run(ops, renameTitle(int(newPaths.size())), batch),
                   [this, newPaths](const OpOutcome &outcome) { finishRename(outcome, newPaths); });
}

// Runs whatever the outcome was, without inspecting it: new names that aren't on disk drop out of
// the selection, and the outcome is passed on through renamed.
void BatchRenameSheet::finishRename(const OpOutcome &outcome, const QStringList &newPaths)
{
    m_working = false;
    updateFooter();
    // Which of the new names exist is asked on a worker; the pane reloads meanwhile.
    const auto existing = QtConcurrent::run([newPaths] {
        QSet<QString> found;
        for (const QString &path : newPaths) {
            if (existsOnDisk(path))
                found.insert(path);
        }
        return found;
    });
    onFutureResult(this, existing, [this, outcome](const QSet<QString> &found) {
        // The pane may have gone while the rename ran; m_state is then null, and the sheet still
        // reports and closes.
        if (m_state) {
            m_state->reload(std::nullopt, false);
            m_state->setSelection(found);
        }
        // Emitted before accept, so listeners get the outcome while the sheet is still open.
        Q_EMIT renamed(outcome);
        accept();
    });
}
