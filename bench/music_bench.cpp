// The music player, offscreen.
//   music_bench start FOLDER: from playFolder on the folder (its first file as the start)
//     until the QtMultimedia engine has opened the first track; the queue is built before any
//     tag is read. Prints "tracks N", then "seconds".
//   music_bench tags FOLDER: the tags of every audio file in the folder, read one after the
//     other on one worker (as the player reads them), the main thread free. Prints "files N"
//     with how many had a title, then "seconds".
//   music_bench ticks: 600 clock ticks of a shown mini player bar; counts the paint events
//     that reach outside the scrubber's rectangle. Prints "painted outside the scrubber N", then
//     "seconds" for the ticks.
#include "BenchTimer.h"

#include "music/AudioFiles.h"
#include "music/MediaAudioEngine.h"
#include "music/MiniPlayerBar.h"
#include "music/MusicPlayer.h"
#include "music/MusicWorkers.h"
#include "music/PlaybackScrubber.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QPaintEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoreApplication>
#include <QtConcurrentRun>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// An engine whose clock the bench moves; it opens nothing.
class TickingEngine final : public AudioEngine
{
public:
    double time = 0;
    quint64 setItem(const QString &) override { return ++m_item; }
    void clearItem() override { m_item = 0; }
    quint64 currentItem() const override { return m_item; }
    ItemStatus itemStatus() const override { return ItemStatus::readyToPlay; }
    void play() override {}
    void pause() override {}
    TimeControl timeControl() const override { return TimeControl::playing; }
    double rate() const override { return 1; }
    void setVolume(double) override {}
    bool isMuted() const override { return false; }
    void setMuted(bool) override {}
    double currentTime() const override { return time; }
    double duration() const override { return 3600; }
    void seek(double, std::function<void(bool)> done) override { done(true); }
    void setTicking(bool) override {}
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    void step(double seconds)
    {
        time = seconds;
        Q_EMIT tick();
    }
    void report() { Q_EMIT itemStatusChanged(m_item); }

private:
    quint64 m_item = 0;
};

// Counts the paint events that reach outside the scrubber's rectangle (a parent that paints
// its background under the scrubber does not count).
class PaintCounter : public QObject
{
public:
    QWidget *inside = nullptr;
    int outside = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != inside->window())
            return false;
        const QRect scrubber(inside->mapTo(inside->window(), QPoint(0, 0)), inside->size());
        const QRegion painted = static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(widget->window(), QPoint(0, 0)));
        if (!painted.subtracted(scrubber).isEmpty())
            ++outside;
        return false;
    }
};

int startFolder(const QString &folder)
{
    QTemporaryDir settingsDir;
    Settings settings(settingsDir.filePath(QStringLiteral("Velto.conf")));
    QStringList files = audioFilesInFolder(folder);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no audio files in %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("tracks %lld\n", qlonglong(files.size()));
    const double seconds = medianSeconds(5, [&] {
        MusicPlayer player(std::make_unique<MediaAudioEngine>(), settings);
        QEventLoop loop;
        QObject::connect(&player.engine(), &AudioEngine::itemStatusChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        player.playFolder(folder, files.first());
        loop.exec();
        if (player.engine().itemStatus() != AudioEngine::ItemStatus::readyToPlay || player.queue().count() != files.size())
            std::fprintf(stderr, "the first track did not open (%lld queued)\n", qlonglong(player.queue().count()));
        player.stop(true);
        musicWorkers().waitForDone();
    });
    printSeconds(seconds);
    return 0;
}

int readTags(const QString &folder)
{
    const QStringList files = audioFilesInFolder(folder);
    int titled = 0;
    const double seconds = medianSeconds(3, [&] {
        titled = QtConcurrent::run(&musicWorkers(), [files] {
                     int count = 0;
                     for (const QString &file : files)
                         count += readTrackMetadata(file).title.has_value();
                     return count;
                 }).result();
    });
    std::printf("files %lld, %d with a title\n", qlonglong(files.size()), titled);
    printSeconds(seconds);
    return 0;
}

int ticks()
{
    QTemporaryDir settingsDir;
    Settings settings(settingsDir.filePath(QStringLiteral("Velto.conf")));
    auto made = std::make_unique<TickingEngine>();
    TickingEngine *engine = made.get();
    MusicPlayer player(std::move(made), settings);
    QWidget window;
    window.resize(1100, 120);
    auto *bar = new MiniPlayerBar(player, &window);
    bar->setGeometry(0, 40, 1100, MiniPlayerBar::barHeight);
    player.playFiles({QStringLiteral("/bench/one.mp3")}, 0);
    engine->report();
    window.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    counter.inside = bar->scrubber();
    qApp->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 600; ++i) {
        engine->step(i * 0.5);
        QCoreApplication::processEvents(); // paints what the tick marked dirty
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("painted outside the scrubber %d\n", counter.outside);
    printSeconds(seconds);
    return counter.outside == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("start"))
        return startFolder(args.value(2));
    if (mode == QLatin1String("tags"))
        return readTags(args.value(2));
    if (mode == QLatin1String("ticks"))
        return ticks();
    std::fprintf(stderr, "usage: music_bench start FOLDER | tags FOLDER | ticks\n");
    return 1;
}
