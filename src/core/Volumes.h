#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/MountTable.h"

// Where the places of this computer are: the home folder and the mount table. The
// process uses the system's; tests hand in a home folder and a fixture table.
struct PlaceEnvironment
{
    QString home;                      // absolute, no trailing slash
    std::function<MountTable()> mounts; // the table as it is now

    // The real home folder and the live mount table.
    static const PlaceEnvironment &system();
};

// One mounted volume with its space. `path` is its mount point and its identity.
struct VolumeInfo
{
    QString path;
    QString name;
    qint64 free = 0;
    qint64 total = 0;
    bool isInternal = false;
    bool isEjectable = false;

    friend bool operator==(const VolumeInfo &, const VolumeInfo &) = default;
};

// The short name under which a folder or volume is shown in titles, crumbs and rows: the
// home folder's own name, a volume's or share's name, the root file system's label
// ("Computer" without one), else the folder's own name. Never fails; any thread; names
// that need a file-system look-up are cached for the process.
QString locationDisplayName(const QString &path, const PlaceEnvironment &env = PlaceEnvironment::system());

// The root file system's label, else "Computer".
QString rootVolumeName(const MountTable &table);

// "/" first, then each volume in mount order, then the gvfs shares by name. Reads the
// mount table and lists the gvfs folder; touches no volume itself.
QStringList mountedVolumes(const PlaceEnvironment &env = PlaceEnvironment::system());

// Bytes available to an ordinary user on the volume that holds `path`; nothing when it
// cannot be read. May block on a network volume: call it off the main thread there.
std::optional<qint64> availableCapacity(const QString &path);

// The volume mounted at `root` with its capacity; nothing when it cannot be read or
// reports no capacity. May block on a network volume.
std::optional<VolumeInfo> volumeInfo(const QString &root, const PlaceEnvironment &env = PlaceEnvironment::system());
