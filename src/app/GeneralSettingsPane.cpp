/*
 * Builds a page of controls once and keeps it in step with a Settings object. A user's change goes
 * from a control's signal straight to a setter; the way back is refresh(), run at the end of the
 * constructor, when the controls it fills exist, and again by showEvent(). Reading must not write,
 * so the signals are either ones Qt raises for user picks alone or are blocked meanwhile. The
 * shortcut table is laid out once and takes no part in this.
 */
#include "app/GeneralSettingsPane.h"

#include "app/DefaultFileBrowserRow.h"
#include "app/SettingsSections.h"
#include "browser/FolderViewMemory.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "widgets/PlainLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString showHiddenKey = QStringLiteral("showHidden");
const QString foldersFirstKey = QStringLiteral("foldersFirst");
const QString playAudioKey = QStringLiteral("playAudioInVelto");
const QString viewModeKey = QStringLiteral("viewMode");
const QString terminalKey = QStringLiteral("terminalApp");

// The box has no parent until a form layout takes it in. The lambda holds `settings` by reference,
// so that object must outlive the box, and its own copy of `key`; with the box as context, the
// connection ends when the box goes.
QCheckBox *preferenceSwitch(Settings &settings, const QString &title, const QString &key)
{
    auto *box = new QCheckBox(title);
    QObject::connect(box, &QCheckBox::toggled, box, [&settings, key](bool on) { settings.setBool(key, on); });
    return box;
}

} // namespace

const QList<GeneralSettingsPane::Shortcut> &GeneralSettingsPane::shortcuts()
{
    using K = KeyCommand;
    // Table order is row order. Where two commands share a row, their order must match the
    // wording: new tab comes before new window in "New tab / window". The search row has no
    // command and lives on its extra text alone.
    static const QList<Shortcut> list = {
        {{K::commandPalette}, {}, QStringLiteral("Command palette: commands, folders, files, AI")},
        {{K::askVelto}, {}, QStringLiteral("Ask Velto")},
        {{K::preview}, {}, QStringLiteral("Preview")},
        {{K::rename}, {}, QStringLiteral("Rename")},
        {{K::openSelection}, QStringLiteral("double-click"), QStringLiteral("Open")},
        {{K::goUp}, {}, QStringLiteral("Enclosing folder")},
        {{K::moveToTrash}, {}, QStringLiteral("Move to Trash")},
        {{K::undo}, {}, QStringLiteral("Undo any file change, including AI plans")},
        {{K::newTab, K::newWindow}, {}, QStringLiteral("New tab / window")},
        {{K::dualPane}, {}, QStringLiteral("Dual pane on or off")},
        {{K::copyToOtherPane, K::moveToOtherPane}, {}, QStringLiteral("Copy / move selection to the other pane")},
        {{K::typePath}, {}, QStringLiteral("Type a path")},
        {{K::showTransfers}, {}, QStringLiteral("Transfers: progress, pause, stop")},
        {{K::connectToServer}, {}, QStringLiteral("Connect to server (SMB, AFP, WebDAV)")},
        {{}, QStringLiteral("Search, Return"), QStringLiteral("Search; start with ? for AI search")},
        {{K::organizeFolder}, {}, QStringLiteral("Organize folder with AI")},
    };
    return list;
}

QString GeneralSettingsPane::keysText(const Shortcut &shortcut)
{
    QStringList parts;
    for (KeyCommand command : shortcut.commands)
        parts.append(KeyBindings::shortcutText(command));
    // Appending an empty extra would end the text in a dangling " / ".
    if (!shortcut.extra.isEmpty())
        parts.append(shortcut.extra);
    return parts.join(QStringLiteral(" / "));
}

GeneralSettingsPane::GeneralSettingsPane(Settings &settings, const QString &program, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    QVBoxLayout *column = SettingsSections::scrollingPage(*this);

    QFormLayout *browser = SettingsSections::section(*column, QStringLiteral("Default file browser"));
    m_defaultFileBrowser = new DefaultFileBrowserRow(settings, program);
    m_defaultFileBrowser->layout()->setContentsMargins(0, 0, 0, 0);
    browser->addRow(m_defaultFileBrowser);

    QFormLayout *browsing = SettingsSections::section(*column, QStringLiteral("Browsing"));
    m_showHidden = preferenceSwitch(settings, QStringLiteral("Show hidden files in new windows"), showHiddenKey);
    m_foldersFirst = preferenceSwitch(settings, QStringLiteral("Keep folders on top"), foldersFirstKey);
    m_playAudio = preferenceSwitch(settings, QStringLiteral("Play music files in Velto"), playAudioKey);
    browsing->addRow(m_showHidden);
    browsing->addRow(m_foldersFirst);
    browsing->addRow(m_playAudio);

    m_defaultView = new QComboBox;
    m_defaultView->addItem(QStringLiteral("as List"), QStringLiteral("list"));
    m_defaultView->addItem(QStringLiteral("as Tree"), QStringLiteral("tree"));
    m_defaultView->addItem(QStringLiteral("as Columns"), QStringLiteral("columns"));
    m_defaultView->addItem(QStringLiteral("as Icons"), QStringLiteral("grid"));
    // activated comes only from a user's pick, not from setCurrentIndex(), so refresh() needs no
    // signal blocker for this picker or the terminal one. What is stored is the item's data, such
    // as "tree", not its label.
    connect(m_defaultView, &QComboBox::activated, this, [this](int index) {
        m_settings.setString(viewModeKey, m_defaultView->itemData(index).toString());
    });
    browsing->addRow(QStringLiteral("Default view"), m_defaultView);

    m_resetViews = new QPushButton(QStringLiteral("Reset Saved Folder Views"));
    m_resetNote = SettingsSections::caption(QStringLiteral("Cleared"));
    m_resetNote->setWordWrap(false);
    m_resetNote->setVisible(false);
    connect(m_resetViews, &QPushButton::clicked, this, [this] {
        forgetViewModes(m_settings);
        m_resetNote->setVisible(true); // stays until the pane is made again
    });
    auto *reset = new QHBoxLayout;
    reset->addWidget(m_resetViews);
    reset->addWidget(m_resetNote);
    reset->addStretch(1);
    browsing->addRow(reset);

    m_terminal = new QComboBox;
    for (const TerminalApp &app : installedTerminalApps())
        m_terminal->addItem(app.name, app.program);
    m_terminal->setPlaceholderText(QStringLiteral("No terminal found"));
    m_terminal->setEnabled(m_terminal->count() > 0);
    connect(m_terminal, &QComboBox::activated, this, [this](int index) {
        m_settings.setString(terminalKey, m_terminal->itemData(index).toString());
    });
    browsing->addRow(QStringLiteral("Open folders in"), m_terminal);

    QFormLayout *keys = SettingsSections::section(*column, QStringLiteral("Shortcuts"));
    auto *grid = new QWidget;
    m_shortcutGrid = new QGridLayout(grid);
    m_shortcutGrid->setContentsMargins(0, 0, 0, 0);
    m_shortcutGrid->setVerticalSpacing(4);
    QFont small = grid->font();
    // One point below the normal size but not under 8: 10 becomes 9, 8 stays 8. The floor also
    // covers a font sized in pixels, whose pointSize() is -1.
    small.setPointSize(std::max(8, small.pointSize() - 1));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(small.pointSize());
    for (int row = 0; row < shortcuts().size(); ++row) {
        const Shortcut &shortcut = shortcuts().at(row);
        auto *keysLabel = new PlainLabel(keysText(shortcut));
        keysLabel->setFont(mono);
        keysLabel->setForegroundRole(QPalette::PlaceholderText);
        auto *description = new PlainLabel(shortcut.description);
        description->setFont(small);
        m_shortcutGrid->addWidget(keysLabel, row, 0, Qt::AlignLeft | Qt::AlignTop);
        m_shortcutGrid->addWidget(description, row, 1, Qt::AlignLeft | Qt::AlignTop);
    }
    m_shortcutGrid->setColumnStretch(1, 1);
    keys->addRow(grid);
    column->addStretch(1);

    refresh();
}

// Nothing here listens for changes in the settings, so a value altered elsewhere while the pane
// stays visible appears at the next show.
void GeneralSettingsPane::showEvent(QShowEvent *event)
{
    refresh();
    QWidget::showEvent(event);
}

void GeneralSettingsPane::refresh()
{
    const auto show = [](QCheckBox *box, bool on) {
        // setChecked() raises toggled when the state changes, which would store the value just
        // read. With foldersFirst unset, the new box goes from off to the fallback on, and without
        // the blocker that fallback would be saved as if chosen.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    show(m_showHidden, m_settings.boolValue(showHiddenKey, false));
    show(m_foldersFirst, m_settings.boolValue(foldersFirstKey, true));
    show(m_playAudio, m_settings.boolValue(playAudioKey, true));
    // A stored mode that is none of the four item values gives -1, which leaves the picker with no
    // current row and the stored value untouched.
    m_defaultView->setCurrentIndex(m_defaultView->findData(m_settings.stringValue(viewModeKey, QStringLiteral("list"))));
    // Without a choice, the terminal folders open in is the first one installed; a chosen one
    // that is gone matches no row.
    const std::optional<QString> chosen = m_settings.string(terminalKey);
    // Both sources are cut to their last path part, so "/usr/bin/xterm" becomes "xterm"; a row is
    // found only if its data is that same bare program name.
    const QString program = chosen ? QFileInfo(*chosen).fileName() : QFileInfo(terminalAppPath(m_settings)).fileName();
    m_terminal->setCurrentIndex(program.isEmpty() ? -1 : m_terminal->findData(program));
}
