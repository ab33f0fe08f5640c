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
    // Ordered: the tie-break of storage groups with equal counts. There is no iCloud Drive
    // on Linux; `icloud` keeps its place in the order.
    enum class Kind { mac = 0, icloud = 1, cloud = 2, external = 3, network = 4 };

    QString id;   // the place's root folder: "/" for this computer
    QString name; // "This Computer", "Dropbox (Work)", a volume's name
    Kind kind = Kind::mac;
    std::optional<QString> bundleID; // the provider's application, for known providers

    // The place of `path` (links not resolved), with the process's places. Main thread.
    static Storage classify(const QString &path);
    // The item's folder relative to this place's root ("Documents › Taxes", "Home"). Main thread.
    QString trail(const QString &itemPath) const;
    // The place's icon, made once per place. Main thread.
    QIcon icon() const;

    friend bool operator==(const Storage &, const Storage &) = default;
};

size_t qHash(const Storage &storage, size_t seed = 0);

// The kind whose raw value is `raw` (0 to 4), else nothing.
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
    QStringList cloudPlaceURLs() const;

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
QStringList cloudPlaceURLs();
// The cloud folders of the sidebar and the palette: the same list as cloudPlaceURLs.
QStringList cloudStorageRoots();
