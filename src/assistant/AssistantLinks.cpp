/*
 * Takes a link through three checks in order, its kind, its syntax and the person's consent,
 * before it is opened. The question and the opening each sit behind a replaceable function, and an
 * empty one means the built-in behaviour.
 */
#include "assistant/AssistantLinks.h"

#include "assistant/MarkdownBlocks.h"
#include "widgets/PlainMessageBox.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace AssistantLinks {

namespace {

Confirm &confirmHook()
{
    static Confirm hook;
    return hook;
}

Opener &openerHook()
{
    static Opener hook;
    return hook;
}

// Cancel is the default button, so a hasty Return does not open the link. Plain text shows markup
// inside the target literally, and comparing the clicked button makes every other way of closing
// the box a refusal.
bool askPerson(QWidget *parent, const QString &target)
{
    PlainMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("Open Link"));
    box.setText(QStringLiteral("Open this link from the assistant's answer?"));
    box.setInformativeText(target);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *openButton = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == openButton;
}

} // namespace

bool open(QWidget *parent, const QString &target)
{
    if (!MarkdownText::isOpenableLink(target))
        return false;
    // Strict mode refuses a malformed address where the tolerant mode would repair it.
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const bool agreed = confirmHook() ? confirmHook()(parent, target) : askPerson(parent, target);
    if (!agreed)
        return false;
    if (openerHook())
        openerHook()(target);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void setConfirmForTesting(Confirm confirm)
{
    confirmHook() = std::move(confirm);
}

void setOpenerForTesting(Opener opener)
{
    openerHook() = std::move(opener);
}

} // namespace AssistantLinks
