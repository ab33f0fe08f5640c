#pragma once

#include <QString>

#include <optional>

// A disk image made without the other platform's tools, for the self test and the tests:
// an ext2 file system filled from `folder` by mke2fs (nothing mounted), wrapped as a raw
// UDIF image (the data, its block table and the "koly" trailer), the layout .dmg files
// have. None on success, else why not.
std::optional<QString> makeDiskImage(const QString &folder, const QString &volumeName, const QString &image);
