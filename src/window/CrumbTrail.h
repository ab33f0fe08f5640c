#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The paths the path bar shows as crumbs. Pure path text; any thread.

// From "/" down to `folder` (standardized): "/", "/home", "/home/al" for /home/al. Inside
// the home Trash from the Trash's items folder down.
QStringList crumbTrail(const QString &folder);

// The crumbs that continue the row down to the one selected item when it lies deeper than
// `folder` (the tree and the columns select there): from the first level below `folder`
// down to the item. Empty unless exactly one item is selected and it lies strictly inside
// `folder`.
QStringList selectionCrumbTrail(const QSet<QString> &selection, const QString &folder);
