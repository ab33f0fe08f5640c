#include "platform/IconTheme.h"

namespace IconTheme {

namespace {

void ensureFallbackTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

} // namespace

QIcon icon(const QStringList &names)
{
    ensureFallbackTheme();
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QIcon found = QIcon::fromTheme(name);
        if (!found.isNull())
            return found;
    }
    return {};
}

} // namespace IconTheme
