/*
 * Words and shows the note about items, windows or tabs that were not opened. The two sentence
 * builders only compose text from counts and leave the limits to their callers; showNote() traces
 * a finished sentence and puts it over a window.
 */
#include "app/LeftOutNote.h"

#include "core/DebugTrace.h"
#include "core/Formatters.h"
#include "widgets/PlainMessageBox.h"

#include <QMessageBox>

namespace {

QString othersLeftOut(const QLocale &locale, int count)
{
    return count == 1 ? QStringLiteral("the other one was left out.")
                      : QStringLiteral("the other %1 were left out.").arg(locale.toString(count));
}

} // namespace

namespace OpeningLimits {

// Call it only when asked is greater than shown; the difference is not checked, and equal counts
// would read "the other 0 were left out."
QString handOverLeftOut(int shown, int asked)
{
    const QLocale locale = userLocale();
    return QStringLiteral("Velto showed %1 of the %2 items handed to it; ").arg(locale.toString(shown), locale.toString(asked))
        + othersLeftOut(locale, asked - shown);
}

// Windows and tabs each add a sentence only when some were left out, so the result is empty when
// everything came back. With 10, 12 and 1 it says that 10 of the 12 windows were reopened and the
// other 2 left out, then that one tab was left out.
QString sessionLeftOut(int windowsOpened, int windowsSaved, int tabsLeftOut)
{
    const QLocale locale = userLocale();
    QStringList parts;
    if (windowsSaved > windowsOpened)
        parts.append(QStringLiteral("Velto reopened %1 of the %2 windows from last time; ")
                         .arg(locale.toString(windowsOpened), locale.toString(windowsSaved))
                     + othersLeftOut(locale, windowsSaved - windowsOpened));
    if (tabsLeftOut > 0)
        parts.append(tabsLeftOut == 1
                         ? QStringLiteral("One tab was left out: a window reopens with %1 tabs at most.").arg(tabsPerWindow)
                         : QStringLiteral("%1 tabs were left out: a window reopens with %2 tabs at most.")
                               .arg(locale.toString(tabsLeftOut))
                               .arg(tabsPerWindow));
    return parts.join(QLatin1Char(' '));
}

void showNote(QWidget *window, const QString &sentence)
{
    // Traced before the window is tested, so the sentence is recorded even when there is nothing
    // to show it over.
    debugTrace(QStringLiteral("left out: ") + sentence);
    if (!window)
        return;
    auto *box = new PlainMessageBox(QMessageBox::Information, QStringLiteral("Velto"), sentence, QMessageBox::Ok, window);
    // open() returns at once, so the box has to outlive this function; it deletes itself when
    // closed instead of staying with its parent window.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace OpeningLimits
