#pragma once

#include "mail/MailAccount.h"

#include <QIcon>

// The symbol of a mail service in its colour (tabs, sidebar rows, the inline toolbar).
QIcon mailProviderIcon(MailProvider provider);

// An unread count as a badge shows it: the number below 1000, else "999+"; empty for 0.
QString mailBadgeText(int count);
