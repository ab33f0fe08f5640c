#include "mail/MailSymbols.h"

#include "platform/IconTheme.h"

#include <QPainter>

QIcon mailProviderIcon(MailProvider provider)
{
    // The theme's symbol for the service, tinted in its colour so services tell apart.
    const QIcon symbol = IconTheme::icon({provider.symbol(), QStringLiteral("mail-message"), QStringLiteral("mail-unread")});
    QPixmap pixmap = symbol.pixmap(32, 32);
    if (pixmap.isNull())
        return symbol;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), provider.tint());
    painter.end();
    return QIcon(pixmap);
}

QString mailBadgeText(int count)
{
    if (count <= 0)
        return {};
    return count < 1000 ? QString::number(count) : QStringLiteral("999+");
}
