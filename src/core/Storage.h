#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/Volumes.h"

class Settings;

// Where an item lives: this computer, a cloud provider's sync folder in the home folder
// (or a gvfs Google Drive share), or an external or network volume.
struct Storage
{
    // Ordered: the tie-break of storage groups with equal counts. The raw values are fixed;
    // 1 names no place.
    enum class Kind { local = 0, cloud = 2, external = 3, network = 4 };

    QString id;   // the place's root folder: "/" for this computer
    QString name; // "This Computer", "Dropbox (Work)", a volume's name
    Kind kind = Kind::local;
    // The provider of a known sync folder ("google-drive", "dropbox", "nextcloud" …); its
    // icon and colour follow it. None for other folders and volumes.
    std::optional<QString> provider;

    // The place of `path` (links not resolved), with the process's places. Main thread.
    static Storage classify(const QString &path);
    // The item's folder relative to this place's root ("Documents › Taxes", "Home"). Main thread.
    QString trail(const QString &itemPath) const;
    // The place's icon, made once per place. Main thread.
    QIcon icon() const;

    friend bool operator==(const Storage &, const Storage &) = default;
};

size_t qHash(const Storage &storage, size_t seed = 0);

// The kind whose raw value is `raw` (0, 2, 3 or 4), else nothing.
std::optional<Storage::Kind> storageKindFromRaw(int raw);

// Storage places over one environment. The process has one (`shared`); tests make their
// own with a home folder and a mount table of their choice. Not thread-safe: the shared
// one is used on the main thread only.
class StoragePlaces
{
public:
    explicit StoragePlaces(PlaceEnvironment env);
    static StoragePlaces &shared();

    // Classification is string tests only, except for the first item of each volume (one
    // look at the mount table, then cached) and items in a known sync folder (one listing
    // of the home folder, for the account suffix).
    Storage classify(const QString &path);
    // The place of the sync folder named `folderName` in the home folder. A second account
    // of the same provider is told apart by its folder's own suffix: "Dropbox (Work)".
    Storage cloudProvider(const QString &folderName) const;
    QString trail(const Storage &storage, const QString &itemPath) const;
    QIcon icon(const Storage &storage);

    // The folders a search from the home folder covers: the home folder, then every mounted
    // volume, or the home folder alone when "VeltoHomeOnly" is true.
    QStringList searchScopes(const Settings &settings) const;
    // The known sync folders in the home folder (by name, plain order) and the gvfs
    // Google Drive shares.
    QStringList cloudPlacePaths() const;

    const PlaceEnvironment &environment() const { return m_env; }

private:
    Storage volumeStorage(const QString &root, const MountTable &table) const;

    PlaceEnvironment m_env;
    QHash<QString, Storage> m_volumeStorage; // volume root -> its place
    QHash<QString, QIcon> m_icons;           // place id -> icon
};

Storage cloudProvider(const QString &folderName);
// With the process's settings ("VeltoHomeOnly").
QStringList searchScopes();
QStringList cloudPlacePaths();
// The cloud folders of the sidebar and the palette: the same list as cloudPlacePaths.
QStringList cloudStorageRoots();
