#pragma once

#include "ai/AISummary.h"
#include "core/CancellationFlag.h"
#include "core/FileItem.h"
#include "core/FolderStats.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// What the Info tab knows of one item beyond its listing: the item read afresh, where it was
// downloaded from, a folder's size and file count, and an AI summary on request. Everything
// that touches the disk or the network runs off the main thread; every answer carries the
// generation it was started for and is dropped once another item is shown (or this object
// is gone), so a slow walk of an earlier folder can never show up as this one's size.
//
// A folder is measured 0.35 s after it is shown, so moving the selection across folders
// starts no walk for the ones passed over; the walk stops after 50,000 entries or 30 s
// ("+" after the count) and is stopped at once when another item is shown.
// Main thread.
class ItemDetails : public QObject
{
    Q_OBJECT

public:
    static constexpr int walkDelayMs = 350;
    static constexpr qint64 maxWalkEntries = 50000;
    static constexpr double walkSeconds = 30;

    // The walk, replaceable by tests; it runs on a worker thread. Default: folderStats.
    using Walker = std::function<FolderStats(const QString &path, const CancellationFlag &flag)>;

    explicit ItemDetails(QObject *parent = nullptr);
    ~ItemDetails() override;

    void setWalker(Walker walker) { m_walker = std::move(walker); }

    // Shows the item at `path`. `known` is the listing's snapshot, shown until the fresh read
    // arrives (none: nothing is shown until then). The same path again only refreshes the
    // snapshot and keeps what was found (size, summary).
    void show(const QString &path, const std::optional<FileItem> &known = std::nullopt);
    const QString &path() const { return m_path; }
    // Measures a folder again (after a change of files inside it), 0.35 s from now; the
    // figures found so far stay shown until the new ones come. Nothing for a file, or for a
    // folder whose first walk has not started.
    void remeasure();
    int generation() const { return m_generation; }

    const std::optional<FileItem> &item() const { return m_item; }
    const std::optional<QString> &whereFrom() const { return m_whereFrom; }
    bool isFolder() const;
    bool computing() const { return m_computing; }
    const std::optional<FolderStats> &stats() const { return m_stats; }
    // "Calculating…", "4 KB · 12 files", "--" and the reason for an unreadable folder.
    QString sizeText() const;

    // Asks the assistant core for a summary of the item (refused for private items, nothing
    // read or sent while reading contents is off). The second form takes the settings given.
    void summarize();
    void summarize(AISummary::Setup setup);
    bool summarizing() const { return m_summarizing; }
    // The summary, cut to maxMessageCharacters (ai/CharacterLimit.h).
    const std::optional<QString> &summary() const { return m_summary; }
    // The last summary request failed; `summary` then holds its error sentence.
    bool summaryFailed() const { return m_summaryFailed; }

Q_SIGNALS:
    void changed();

private:
    void startWalk();
    void stopWork();

    Walker m_walker;
    QString m_path;
    int m_generation = 0;
    std::optional<FileItem> m_item;
    std::optional<QString> m_whereFrom;
    bool m_computing = false;
    bool m_statsStale = false;
    int m_walkGeneration = 0;
    std::optional<FolderStats> m_stats;
    std::shared_ptr<CancellationFlag> m_cancel;
    QTimer m_walkDelay;
    std::unique_ptr<AISummary> m_summarizer;
    bool m_summarizing = false;
    std::optional<QString> m_summary;
    bool m_summaryFailed = false;
};

namespace ItemInfoText {

// A folder's size: "4 KB · 12 files", "+" after a walk that stopped early; "--" and the
// reason when the folder itself could not be read (never the figures of an empty folder).
QString folderSize(const FolderStats &stats);
// Why a folder could not be read, one short sentence.
QString unreadableReason(int error);
// The item's parent folder, the home folder written "~" only as the leading component.
QString where(const QString &path, const QString &home);

} // namespace ItemInfoText
