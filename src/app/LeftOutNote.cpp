#include "app/LeftOutNote.h"

#include "core/DebugTrace.h"
#include "core/Formatters.h"
#include "widgets/PlainMessageBox.h"

#include <QMessageBox>

namespace OpeningLimits {

QString handOverLeftOut(int shown, int asked)
{
    const QLocale locale = userLocale();
    return QStringLiteral("Velto showed %1 of the %2 items handed to it; the other %3 were left out.")
        .arg(locale.toString(shown), locale.toString(asked), locale.toString(asked - shown));
}

QString sessionLeftOut(int windowsOpened, int windowsSaved, int tabsLeftOut)
{
    const QLocale locale = userLocale();
    QStringList parts;
    if (windowsSaved > windowsOpened)
        parts.append(QStringLiteral("Velto reopened %1 of the %2 windows from last time; the other %3 were left out.")
                         .arg(locale.toString(windowsOpened), locale.toString(windowsSaved),
                              locale.toString(windowsSaved - windowsOpened)));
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
    debugTrace(QStringLiteral("left out: ") + sentence);
    if (!window)
        return;
    auto *box = new PlainMessageBox(QMessageBox::Information, QStringLiteral("Velto"), sentence, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace OpeningLimits
