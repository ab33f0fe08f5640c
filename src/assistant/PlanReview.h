#pragma once

#include "ai/ChangePlan.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

// The review sheet of a change plan, as a model: the plan's items grouped by what they do
// and where they go, the count line, the switches for items, sections and everything, and the
// reviewed plan Apply hands on. The sheet edits its own copy of the plan; nothing here touches
// a file.

// One section of the sheet: positions into the plan's items, in plan order.
struct PlanGroup
{
    QString id;    // "0new", "1rename", "2to" + destination, "3tags", "9trash"
    QString title; // "New folders", "Renames", "Into ~/…", "Tags", "Move to Trash"
    QString icon;  // the symbol name shown before the title
    QList<qsizetype> indices;

    friend bool operator==(const PlanGroup &, const PlanGroup &) = default;
};

struct PlanRowTexts
{
    QString primary;
    std::optional<QString> secondary;

    friend bool operator==(const PlanRowTexts &, const PlanRowTexts &) = default;
};

// Pure functions of a plan; any thread. `home` is the home folder's path as the system reports it.
namespace PlanReview {
// The sections in display order: in the order of their first items in the plan, with the
// Trash section always last. Every item is in one section, blocked and switched-off ones too.
// O(n), n = items.
QList<PlanGroup> groups(const Plan &plan, const QString &home);
// Whether section key `a` comes before `b`, given the position where each was first seen.
bool groupPrecedes(const QString &a, qsizetype aSeen, const QString &b, qsizetype bSeen);
// `path` with a leading `home` written "~" ("~" for home itself); only a whole leading
// component counts, so with the home /home/al the folder /home/alice stays as it is.
QString homeShown(const QString &path, const QString &home);
// "2 moves · 1 rename · 3 to Trash": the items without an issue, by what they do, switched
// on or not. Empty when none.
QString countSummary(const Plan &plan);
// "1 rename", "2 copies", "3 to Trash".
QString countPhrase(qsizetype count, const QString &word);
qsizetype blockedCount(const Plan &plan);
PlanRowTexts rowTexts(const FileOp &op, const QString &home);

// A section's checkbox: on when any item of it is switched on (blocked ones included).
bool groupOn(const Plan &plan, const PlanGroup &group);
// Gives `on` to every item of the section without an issue; blocked items keep their value.
void setGroup(Plan &plan, const PlanGroup &group, bool on);
// "All" switches on every item without an issue; "None" switches off every item.
void selectAll(Plan &plan);
void selectNone(Plan &plan);
// Switched on and without an issue: what the Apply button counts. The allow-list and the
// disk are asked again at Apply.
qsizetype applicableCount(const Plan &plan);
// The plan with its items in the order the sheet shows them, so they run in that order:
// what is trashed goes last, after everything that may still move things out of it.
Plan inShownOrder(const Plan &plan, const QList<PlanGroup> &groups);
// "Apply 1 Change", "Apply 3 Changes", "Applying…".
QString applyTitle(qsizetype count, bool applying);
} // namespace PlanReview

// The sheet's rows: each section's header followed by its items. The grouping runs on a
// worker, so a plan of many thousand items opens without holding up the window; until it
// arrives the model has no rows and `isReady` is false. Switches change only data (one
// dataChanged over the rows concerned), never the rows. Main thread.
class PlanReviewModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1, // bool
        SecondaryRole,                   // QString; absent when the row has no secondary text
        IssueRole,                       // QString; absent when the item is not blocked
        VerbRole,                        // the operation's label ("Rename"); headers: none
        OpKindRole,                      // int (FileOp::Kind); headers: none
        IconRole,                        // a header's symbol name
        GroupIdRole,                     // the section's key, for headers and items
        ItemCountRole,                   // a header's number of items
    };

    PlanReviewModel(const Plan &plan, const QString &home, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool isReady() const { return m_ready; }
    const Plan &plan() const { return m_plan; }
    const QList<PlanGroup> &groups() const { return m_groups; }
    QString countSummary() const { return m_countSummary; }
    qsizetype blockedCount() const { return m_blocked; }
    qsizetype applicableCount() const { return m_applicable; }

    void selectAll();
    void selectNone();
    // The sheet's copy with its switches, in the order shown: what Apply hands on.
    Plan reviewedPlan() const { return PlanReview::inShownOrder(m_plan, m_groups); }

Q_SIGNALS:
    // The rows have arrived (once).
    void ready();
    // An item was switched on or off; applicableCount may have changed.
    void switchesChanged();

private:
    struct Row
    {
        int group = 0;
        qsizetype item = -1; // -1: the section's header
    };
    struct Layout
    {
        QList<PlanGroup> groups;
        QList<Row> rows;
        QList<int> headerRows; // per group
        QString countSummary;
        qsizetype blocked = 0;
    };
    static Layout layOut(const Plan &plan, const QString &home);
    void arrive(const Layout &layout);
    void switched(int firstRow, int lastRow);

    Plan m_plan;
    QString m_home;
    bool m_ready = false;
    QList<PlanGroup> m_groups;
    QList<Row> m_rows;
    QList<int> m_headerRows;
    QString m_countSummary;
    qsizetype m_blocked = 0;
    qsizetype m_applicable = 0;
};
