#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where files can be shared on this desktop: a new mail with the files attached (xdg-email,
// which hands them to the person's mail program) and the devices paired through KDE Connect.
// There is no nearby-device sharing of another kind. Every tool runs with an argument list,
// never through a shell; paths are absolute, so none can be read as an option.
namespace ShareTargets {

// Whether xdg-email is installed (VELTO_NO_TOOLS hides it).
bool canMail();
// Whether kdeconnect-cli is installed (VELTO_NO_TOOLS hides it).
bool hasKdeConnect();

// xdg-email's arguments for `paths`: "--attach PATH" for each. Pure.
QStringList mailArguments(const QStringList &paths);
// Starts xdg-email with the files attached; returns at once. An error sentence, or none.
std::optional<QString> mail(const QStringList &paths);

struct Device
{
    QString id;
    QString name;
    friend bool operator==(const Device &, const Device &) = default;
};

// The devices of `kdeconnect-cli --list-available --id-name-only` output ("ID NAME" lines);
// an id that begins with "-" is dropped. Pure.
QList<Device> parseDevices(const QByteArray &output);
// The reachable devices. Runs kdeconnect-cli (at most 10 s): call it off the main thread.
QList<Device> availableDevices();
// Sends each file to the device, one kdeconnect-cli run per file. Blocks (off the main
// thread). An error sentence, or none.
std::optional<QString> sendToDevice(const Device &device, const QStringList &paths);

} // namespace ShareTargets
