/*
 * Collects what is known about one path in the background and announces each arrival with
 * changed(). show() wipes the previous item's state and starts a fresh read; for a plain folder a
 * single-shot timer then leads to startWalk(). Callbacks compare the counters they captured with
 * the members before storing anything, which is how late answers are told from current ones. A
 * summary runs only on request, and stopWork() ends it together with the walk.
 */
#include "assistant/ItemDetails.h"


#include "ai/AISettings.h"
#include "ai/CharacterLimit.h"
#include "core/DiskPool.h"
#include "core/FileFacts.h"
#include "core/Formatters.h"
#include "core/FutureResult.h"
#include "platform/Paths.h"

#include <QtConcurrentRun>

#include <cerrno>
#include <cstring>

namespace {

struct FreshFacts
{
    FileItem item;
    std::optional<QString> whereFrom;
};

// A package is a directory on disk but is treated as a file here: it is never walked, and its size
// comes from the item itself.
bool isPlainFolder(const FileItem &item)
{
    return item.isDirectory && !item.isPackage;
}

} // namespace

ItemDetails::ItemDetails(QObject *parent)
    : QObject(parent)
    , m_walker([](const QString &path, const CancellationFlag &flag) {
        return folderStats(path, flag, maxWalkEntries, walkSeconds);
    })
{
    // Each start() begins the countdown anew, so requests at 0 and 200 ms lead to one walk, at 550
    // ms.
    m_walkDelay.setSingleShot(true);
    m_walkDelay.setInterval(walkDelayMs);
    connect(&m_walkDelay, &QTimer::timeout, this, &ItemDetails::startWalk);
}

ItemDetails::~ItemDetails()
{
    stopWork();
}

// Does not wait for the worker. The running walk holds its own reference to the flag, so dropping
// ours after cancel() leaves the flag alive for it.
void ItemDetails::stopWork()
{
    m_walkDelay.stop();
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
    m_summarizer.reset(); // cancels its extraction and request
}

bool ItemDetails::isFolder() const
{
    return m_item && isPlainFolder(*m_item);
}

void ItemDetails::show(const QString &path, const std::optional<FileItem> &known)
{
    // The generation test lets the very first call through even when its path is empty and so
    // equals the initial m_path.
    if (path == m_path && m_generation > 0) {
        if (known && known != m_item) {
            m_item = known;
            Q_EMIT changed();
        }
        return;
    }
    stopWork();
    ++m_generation;
    m_statsStale = false;
    m_path = path;
    m_item = known;
    m_whereFrom.reset();
    m_computing = false;
    m_stats.reset();
    m_summarizing = false;
    m_summary.reset();
    m_summaryFailed = false;
    if (known && isPlainFolder(*known))
        m_walkDelay.start();

    // Captured by value: if item 1 is replaced by item 2 before its read returns, 1 != 2 and the
    // answer is dropped.
    const int generation = m_generation;
    onFutureResult(this, QtConcurrent::run(diskQuestionPool(), [path] { return FreshFacts{makeFileItem(path), downloadSource(path)}; }),
        [this, generation](const FreshFacts &fresh) {
            if (generation != m_generation)
                return;
            // The fresh read overrides the snapshot. The checks below keep a countdown, walk or
            // result that the snapshot already brought about from being started twice, and call
            // off the countdown when the item is no plain folder.
            m_item = fresh.item;
            m_whereFrom = fresh.whereFrom;
            // A folder named by a path alone is known to be one only now.
            if (isPlainFolder(fresh.item) && !m_walkDelay.isActive() && !m_computing && !m_stats)
                m_walkDelay.start();
            else if (!isPlainFolder(fresh.item))
                m_walkDelay.stop();
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

void ItemDetails::remeasure()
{
    if (!isFolder() || (!m_stats && !m_computing))
        return;
    if (m_cancel)
        m_cancel->cancel();
    // m_generation stays the same here, so m_walkGeneration must move: a result of the cancelled
    // walk may already be on its way. m_computing has to be cleared and m_statsStale set, or
    // startWalk() would return at its first test.
    m_cancel.reset();
    m_computing = false;
    m_statsStale = true;
    ++m_walkGeneration;
    m_walkDelay.start();
}

void ItemDetails::startWalk()
{
    if (!isFolder() || m_computing || (m_stats && !m_statsStale))
        return;
    m_statsStale = false;
    m_computing = true;
    m_cancel = std::make_shared<CancellationFlag>();
    const int generation = m_generation;
    const int walk = ++m_walkGeneration;
    // The worker gets copies of the walker, path and flag and so touches no member. It runs on
    // Qt's global pool, leaving the disk question pool free during a long walk.
    onFutureResult(this, QtConcurrent::run([walker = m_walker, path = m_path, cancel = m_cancel] { return walker(path, *cancel); }),
        [this, generation, walk](const FolderStats &stats) {
            // Measured for an item no longer shown, or before a change that asked again: never seen.
            if (generation != m_generation || walk != m_walkGeneration)
                return;
            m_stats = stats;
            m_computing = false;
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

QString ItemDetails::sizeText() const
{
    if (!m_item)
        return QStringLiteral("--");
    if (!isPlainFolder(*m_item))
        return m_item->size ? byteFormatter().string(*m_item->size) : QStringLiteral("--");
    // Tested before m_computing so that old figures stay visible while a folder is measured again.
    if (m_stats)
        return ItemInfoText::folderSize(*m_stats);
    if (m_computing)
        return QStringLiteral("Calculating…");
    return QStringLiteral("--");
}

void ItemDetails::summarize()
{
    summarize(AISummary::Setup::fromSettings(AISettings::shared()));
}

void ItemDetails::summarize(AISummary::Setup setup)
{
    if (m_summarizing || m_path.isEmpty())
        return;
    m_summarizing = true;
    m_summarizer = AISummary::summarize(m_path, std::move(setup));
    // The summariser belongs to this item: showing another one destroys it, and with it
    // its request, so its answer can never land on the other item.
    connect(m_summarizer.get(), &AISummary::finished, this, [this](const QString &text) {
        // Kept only in part when it runs to megabytes, as the assistant's answers are.
        m_summary = cappedMessageText(text);
        // On failure the text stored above is the error sentence, so both members must be set
        // before changed() goes out.
        m_summaryFailed = m_summarizer->failed();
        m_summarizing = false;
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

namespace ItemInfoText {

QString folderSize(const FolderStats &stats)
{
    // Comes first because the counts mean nothing when the folder itself could not be read.
    if (stats.error != 0)
        return QStringLiteral("-- (") + unreadableReason(stats.error) + QLatin1Char(')');
    return byteFormatter().string(stats.bytes) + QStringLiteral(" · ")
        + formatCounted(stats.files, QStringLiteral("file"), QStringLiteral("files")) + (stats.truncated ? QStringLiteral("+") : QString());
}

QString unreadableReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Velto has no permission to read this folder");
    case ENOENT:
        return QStringLiteral("the folder no longer exists");
    case ENOTDIR:
        return QStringLiteral("it is no longer a folder");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString where(const QString &path, const QString &home)
{
    return Paths::abbreviatedWithTilde(parentFolder(path), home);
}

} // namespace ItemInfoText
