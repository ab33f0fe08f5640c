// The answers given without the AI: recognising a question and trying the space answer as the
// search field does on every keystroke (goal: under 1 ms a text), and a folder count in process.
//   answers_bench recognise            prints the mean time per text, then "seconds" for all of them
//   answers_bench count ROOT QUESTION  the folder count over ROOT; prints the answer, then "seconds"
#include "BenchTimer.h"

#include "browser/Insights.h"
#include "core/CancellationFlag.h"
#include "search/FolderCountAnswer.h"
#include "search/SpaceAnswer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == QLatin1String("recognise")) {
        const QList<VolumeInfo> volumes{{"/", "Computer", 1, 10, true, false},
                                        {"/media/al/T7", "Samsung T7", 1, 2, false, true},
                                        {"/media/al/Backup", "Backup Disk", 1, 2, false, true}};
        const QStringList texts{
            "how much space is left?", "quarterly report final v2", "can u tell me how much space left in apple external drive",
            "free space on samsng", "What's taking up space?", "list my pdfs",
            QString("invoice ").repeated(40) + "?", "how many files are in my Downloads folder?"};
        const int rounds = 2000;
        int answered = 0;
        const double seconds = medianSeconds(5, [&] {
            for (int i = 0; i < rounds; ++i) {
                for (const QString &text : texts) {
                    if (Insights::isQuestion(text) && Insights::spaceAnswer(text, volumes))
                        ++answered;
                }
            }
        });
        std::printf("per text %.2f µs (goal under 1000 µs), %d answered\n", seconds / (rounds * texts.size()) * 1e6,
                    answered);
        printSeconds(seconds / (rounds * texts.size()));
        return 0;
    }
    if (args.size() >= 4 && args[1] == QLatin1String("count")) {
        std::optional<QString> answer;
        const double seconds = medianSeconds(3, [&] {
            CancellationFlag flag;
            answer = Insights::folderCountAnswer(args[3], {}, {args[2]}, flag);
        });
        std::printf("%s\n", qPrintable(answer.value_or(QStringLiteral("(not a count question)"))));
        printSeconds(seconds);
        return 0;
    }
    std::fprintf(stderr, "usage: answers_bench recognise | count ROOT QUESTION\n");
    return 2;
}
