#pragma once

#include "assistant/PlanReview.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

class PaneAgent;
class QLabel;
class QListView;
class QPushButton;

// The sheet in which the person reviews the assistant's change plan: its summary, the count
// line and the blocked label, the items by section with their switches, "All" and "None",
// Cancel and Apply. It edits its own copy of the plan and touches no file; Apply hands the
// switched-on items, in the order shown, to the agent (PaneAgent::applyPlan), which checks
// them against the disk, runs them as one undoable change and resolves the plan. Cancel
// (Escape) resolves it as refused.
//
// The sheet never closes itself: the window's sheet host closes it when the agent no longer
// holds the plan (resolved, or a new conversation). While it applies, Cancel, Escape and Apply
// do nothing. The list lays out only the rows in sight (rows of one height), so a plan of many
// thousand items opens at once. Fixed 680 × 560. Main thread; the agent may go first.
class PlanReviewSheet : public QDialog
{
    Q_OBJECT

public:
    PlanReviewSheet(const Plan &plan, PaneAgent &agent, QWidget *parent = nullptr);

    // The plan's summary is shown in at most four lines: no more characters of it than those
    // can hold are laid out.
    static constexpr int shownSummaryCharacters = 600;

    PlanReviewModel &model() const { return *m_model; }
    QListView *list() const { return m_list; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *countLabel() const { return m_count; }
    QLabel *blockedLabel() const { return m_blocked; }
    bool isApplying() const { return m_applying; }
    QUuid planId() const { return m_planId; }

    void apply();
    // Cancel: tells the agent the plan was refused; the host then closes the sheet.
    void cancel();
    // Closes only once the agent no longer holds this plan; before that it is Cancel.
    void reject() override;

private:
    void refresh();
    bool planStillPending() const;

    QPointer<PaneAgent> m_agent;
    QUuid m_planId;
    PlanReviewModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_blocked = nullptr;
    QPushButton *m_all = nullptr;
    QPushButton *m_none = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_applying = false;
};
