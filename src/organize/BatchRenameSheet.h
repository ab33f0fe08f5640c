#pragma once

#include "organize/RenamePreview.h"
#include "organize/RenameRules.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class BrowserState;
class FileOps;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSpinBox;
class RenamePreviewModel;
class Settings;

// Renames many items of a pane at once: a form on the left edits one RenameRules value, the
// list on the right shows each item's name now, its new name and any problem, and Rename
// runs the plan as one undoable change. The batch is the pane's selection in display order,
// else every item it lists, taken once when the sheet opens.
//
// The items' facts are read once on a worker when the sheet opens; after that every change
// of the rules recomputes the preview at once, on the main thread, without touching the
// disk. Rename runs the plan all or nothing (a failed step puts every name back), then
// reloads the pane, selects the renamed items that exist and closes. With the settings key
// "VeltoSnapshot" set, "VeltoRenameFind", "VeltoRenameReplace" and "VeltoRenamePrefix"
// preset the rules. Cancel and Escape close it; Return renames.
//
// Window-modal, 760 wide. Main thread; the pane may go first (the rename still runs).
class BatchRenameSheet : public QDialog
{
    Q_OBJECT

public:
    BatchRenameSheet(BrowserState &state, FileOps &engine, Settings &settings, QWidget *parent = nullptr);
    ~BatchRenameSheet() override;

    static constexpr int sheetWidth = 760;
    static constexpr int bandHeight = 400;

    const RenameRules &rules() const { return m_rules; }
    // Replaces the rules and shows them in the controls.
    void setRules(const RenameRules &rules);
    const QStringList &paths() const { return m_paths; }
    RenamePreviewModel &model() const { return *m_model; }
    // Whether the items' facts are in (the preview is live from then on).
    bool isReady() const { return m_facts.has_value(); }
    bool isWorking() const { return m_working; }

    // "Rename 3 Items".
    QString title() const;
    // The footer's status text.
    QString statusText() const;
    QPushButton *renameButton() const { return m_rename; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Whether the form shows the row of the control named `objectName` (rows hide and show
    // with the choices: numbering, date, extension).
    bool showsControl(const QString &objectName) const;

    // The Rename button's action.
    void rename();
    void reset();

    // The rename's title: "Rename " + count + " Item" (+ "s" unless 1).
    static QString renameTitle(int count);

Q_SIGNALS:
    // The facts are in and the first preview is shown.
    void ready();
    // A preview was computed (after `ready`, once per change of the rules).
    void previewUpdated();
    // The rename finished; the pane is reloading with the renamed items selected.
    void renamed(const OpOutcome &outcome);

private:
    QWidget *buildForm();
    QWidget *buildFooter();
    void loadItems(Settings &settings);
    void refreshPreview();
    void showRules();
    void updateVisibility();
    void updateFooter();
    void finishRename(const OpOutcome &outcome, const QStringList &newPaths);

    QPointer<BrowserState> m_state;
    FileOps &m_engine;
    RenameRules m_rules;
    QStringList m_paths;
    std::optional<RenameFacts> m_facts;
    bool m_working = false;
    bool m_showingRules = false; // controls are being set from m_rules

    RenamePreviewModel *m_model = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_reset = nullptr;
    QListView *m_list = nullptr;
    QFormLayout *m_form = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_rename = nullptr;

    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QCheckBox *m_regex = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QComboBox *m_caseMode = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_suffix = nullptr;
    QCheckBox *m_number = nullptr;
    QComboBox *m_numberPosition = nullptr;
    QSpinBox *m_start = nullptr;
    QSpinBox *m_padding = nullptr;
    QComboBox *m_separator = nullptr;
    QComboBox *m_dateSource = nullptr;
    QComboBox *m_dateFormat = nullptr;
    QComboBox *m_datePosition = nullptr;
    QComboBox *m_dateSeparator = nullptr;
    QComboBox *m_extMode = nullptr;
    QLineEdit *m_newExt = nullptr;
};
