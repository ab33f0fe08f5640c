// Two timed sends of a small folder to the ssh host named by VELTO_SENDTEST, through the real
// send engine; the second meets the first one's copy and takes a free name. Nothing is printed
// without the variable.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"

#include "transfers/SshSend.h"
#include "transfers/TransferControl.h"
#include "transfers/TransferMeasure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtConcurrentRun>

void runSendRounds(const SelfTestContext &context)
{
    if (!qEnvironmentVariableIsSet("VELTO_SENDTEST"))
        return;
    const QString host = qEnvironmentVariable("VELTO_SENDTEST");
    const QString folder = context.root + QStringLiteral("/velto-sendtest");
    QDir().mkpath(folder + QStringLiteral("/inner"));
    {
        // 5,000,000 divides by four, so the 1,250,000 random words fill the uninitialised buffer
        // to its last byte.
        QByteArray blob(5'000'000, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(blob.data()), blob.size() / 4);
        QFile file(folder + QStringLiteral("/inner/blob.bin"));
        if (file.open(QIODevice::WriteOnly))
            file.write(blob);
    }
    selfTestWriteText(folder + QStringLiteral("/note.txt"), QStringLiteral("hi"));
    // Measured after both writes: 5,000,000 bytes of blob and 2 of note make 5,000,002 in a fresh
    // folder.
    const qint64 total = countFilesAndBytes({folder}).bytes;

    for (int round = 1; round <= 2; ++round) {
        // A new control for each round keeps the second round's byte count apart from the first.
        // The worker's closure shares ownership, so the control stays alive even if the wait below
        // gives up first.
        auto control = std::make_shared<TransferControl>();
        QElapsedTimer clock;
        clock.start();
        QFuture<TransferOutcome> sending = QtConcurrent::run([folder, host, total, control] {
            return sendItems({folder}, host, std::nullopt, total, *control);
        });
        selfTestWait([&] { return sending.isFinished(); }, 3'600'000);
        // result() would block on a send still running, so a wait that gave up takes an empty
        // outcome instead, and the check fails through isFinished().
        const TransferOutcome outcome = sending.isFinished() ? sending.result() : TransferOutcome{};
        // An error's text wins over a note; with neither the brackets in the message stay empty.
        const QString detail = outcome.error.value_or(outcome.note.value_or(QString()));
        selfTestCheck(sending.isFinished() && !outcome.error,
                      QStringLiteral("send round %1 to %2 (%3) in %4 s, counted %5 of %6")
                          .arg(round)
                          .arg(host, detail)
                          .arg(QString::asprintf("%.1f", double(clock.elapsed()) / 1000.0))
                          .arg(control->snapshot().bytes)
                          .arg(total));
    }
}
