/*
 * Builds the sheet's widgets and one row per tab, then lets two slots do the rest: refresh() sets
 * the Save button and the warning from the typed name, and saveAndClose() hands that name to the
 * store. The tabs are read once, in the constructor, so the rows, the count and the description
 * stay as they were when the sheet opened. Later changes in the store only run refresh() again,
 * which looks the name up anew. Both slots trim the name with the same function, so the warning
 * speaks of the name that would be saved.
 */
#include "window/SaveWorkspaceSheet.h"

#include "browser/Location.h"
#include "platform/IconTheme.h"
#include "platform/Paths.h"
#include "shell/WorkspaceStore.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"
#include "window/WindowToolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int saveSheetWidth = 440;
constexpr int saveSheetSmallPoints = 11;

QFont saveSheetSmallFont(const QWidget &widget)
{
    QFont font = widget.font();
    font.setPointSize(saveSheetSmallPoints);
    return font;
}

QIcon workspaceViewIcon(const QString &view)
{
    // A view name that fromRaw does not recognise gets the plain folder icon, so the row still has
    // a picture.
    if (const std::optional<ViewMode> mode = ViewModes::fromRaw(view))
        return WindowToolbar::viewModeIcon(*mode);
    return IconTheme::icon({QStringLiteral("folder"), QStringLiteral("folder-symbolic")});
}

QString workspaceRowText(const Workspace::Tab &tab)
{
    // A tab with a second pane reads like "~/Work  |  ~/Music"; without one it is the first folder
    // alone.
    QString text = Paths::abbreviatedWithTilde(tab.folder);
    if (tab.other)
        text += QStringLiteral("  |  ") + Paths::abbreviatedWithTilde(*tab.other);
    return text;
}

// A label that shows its text on one line, elided in the middle to its width.
class WorkspaceRowLabel : public PlainLabel
{
public:
    // The Ignored policy keeps a long path's size hint out of the layout, so the row takes the
    // width that is left instead of pushing the sheet's content wider. The tooltip carries the
    // whole text.
    explicit WorkspaceRowLabel(const QString &text)
        : m_full(text)
    {
        setToolTip(plainToolTip(text));
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Elides from m_full and not from the present text, so a wider label gets back what a
        // narrower one dropped. The text is first set here: until the first resize the label is
        // empty.
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

} // namespace

SaveWorkspaceSheet::SaveWorkspaceSheet(WorkspaceStore &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("Save Workspace"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(saveSheetWidth);

    auto *title = new PlainLabel(QStringLiteral("Save Workspace"));
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);

    m_description = new PlainLabel;
    m_description->setFont(saveSheetSmallFont(*this));
    m_description->setWordWrap(true);
    // The palette's placeholder colour sets the description back from the title and follows the
    // theme.
    m_description->setForegroundRole(QPalette::PlaceholderText);

    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Name, like “Client work”"));
    m_name->setClearButtonEnabled(false);

    auto *rowsBox = new QWidget;
    m_rows = new QVBoxLayout(rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(3);

    m_warning = new PlainLabel(QStringLiteral("A workspace with this name exists; saving replaces its tabs."));
    QPalette orange = m_warning->palette();
    orange.setColor(QPalette::WindowText, QColor(0xE6, 0x7E, 0x22));
    m_warning->setPalette(orange);
    m_warning->setFont(saveSheetSmallFont(*this));
    m_warning->setWordWrap(true);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setDefault(true);
    m_save->setAutoDefault(true);
    // An auto-default button becomes the default when it gets the focus; turning that off keeps
    // Return on Save after tabbing to Cancel.
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(m_description);
    layout->addWidget(m_name);
    layout->addWidget(rowsBox);
    layout->addWidget(m_warning);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SaveWorkspaceSheet::saveAndClose);
    // Return saves even while the button is disabled (an empty tab list beeps in the store).
    connect(m_name, &QLineEdit::returnPressed, this, &SaveWorkspaceSheet::saveAndClose);
    connect(m_name, &QLineEdit::textChanged, this, &SaveWorkspaceSheet::refresh);
    connect(&m_store, &WorkspaceStore::changed, this, &SaveWorkspaceSheet::refresh);

    const QList<Workspace::Tab> tabs = m_store.currentTabs();
    // Must be set before refresh() runs below, which keeps Save disabled while the count is 0.
    m_tabCount = int(tabs.size());
    for (const Workspace::Tab &tab : tabs) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *icon = new PlainLabel;
        // The icon is as high as a line of the small font, so it does not make the row taller than
        // its text.
        const int side = QFontMetrics(saveSheetSmallFont(*this)).height();
        icon->setPixmap(workspaceViewIcon(tab.view).pixmap(side, side));
        auto *label = new WorkspaceRowLabel(workspaceRowText(tab));
        label->setFont(saveSheetSmallFont(*this));
        row->addWidget(icon);
        row->addWidget(label, 1);
        m_rows->addLayout(row);
    }
    // The second argument is only the plural ending: 1 gives "1 tab", 3 gives "3 tabs" and 0 gives
    // "0 tabs".
    m_description->setText(QStringLiteral("Saves this window's %1 tab%2, with each tab's view and second pane. "
                                          "Open it later from the sidebar.")
                               .arg(m_tabCount)
                               .arg(m_tabCount == 1 ? QString() : QStringLiteral("s")));
    // Nothing has been typed yet, so this first call disables Save and hides the warning.
    refresh();
    m_name->setFocus();
}

QString SaveWorkspaceSheet::trimmedName(const QString &text)
{
    // Narrows the range [begin, end) from both sides. A tab, a space, "Client work" and a space
    // make 14 characters: begin stops at 2, end at 13, and 11 are kept. In an all-blank text begin
    // meets end and the result is empty.
    qsizetype begin = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QStringList SaveWorkspaceSheet::rowTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_rows->count(); ++i) {
        QLayout *row = m_rows->itemAt(i)->layout();
        // Item 0 of a row is the icon and item 1 the label, in the order the constructor adds
        // them. WorkspaceRowLabel has no Q_OBJECT, so qobject_cast cannot be used. The full text
        // is taken because the shown one may be elided.
        if (auto *label = row ? dynamic_cast<WorkspaceRowLabel *>(row->itemAt(1)->widget()) : nullptr)
            texts.append(label->fullText());
    }
    return texts;
}

void SaveWorkspaceSheet::refresh()
{
    const QString name = trimmedName(m_name->text());
    m_save->setEnabled(!name.isEmpty() && m_tabCount > 0);
    // A taken name only shows the warning; it does not disable Save.
    m_warning->setVisible(!name.isEmpty() && m_store.findByName(name) != nullptr);
}

void SaveWorkspaceSheet::saveAndClose()
{
    const QString name = trimmedName(m_name->text());
    // Return reaches both the field and the default button: one save.
    if (name.isEmpty() || m_saved)
        return;
    // Set before the store is called, so a second signal from the same Return is turned away
    // above.
    m_saved = true;
    m_store.save(name);
    accept();
}
