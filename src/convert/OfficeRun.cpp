/*
 * Runs LibreOffice once on one document and reports the file it made or an error. convert makes a
 * temporary folder, writes the profile from profileSettings into it, and then starts the program
 * with that profile; the settings have to be on disk first, since LibreOffice reads them as it
 * starts. The temporary folder goes away when convert returns, while the result lies in the
 * caller's folder.
 */
#include "convert/OfficeRun.h"

#include "convert/ConvertTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace OfficeRun {

QByteArray profileSettings()
{
    // Port 9 (discard) on the loopback address: a proxy that never answers. "No proxy for"
    // stays empty so even local addresses go to it.
    auto item = [](const char *path, const char *name, const char *value) -> QByteArray {
        // The strings go into the XML unescaped, so they must not contain markup characters.
        return QByteArray("<item oor:path=\"") + path + "\"><prop oor:name=\"" + name + "\" oor:op=\"fuse\"><value>"
            + value + "</value></prop></item>\n";
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                     "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    const char *inet = "/org.openoffice.Inet/Settings";
    xml += item(inet, "ooInetProxyType", "2");
    for (const char *scheme : {"HTTP", "HTTPS", "FTP"}) {
        const QByteArray name = QByteArray("ooInet") + scheme + "ProxyName";
        const QByteArray port = QByteArray("ooInet") + scheme + "ProxyPort";
        xml += item(inet, name.constData(), "127.0.0.1");
        xml += item(inet, port.constData(), "9");
    }
    xml += item(inet, "ooInetNoProxy", "");
    xml += item("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true");
    xml += item("/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3");
    xml += "</oor:items>\n";
    return xml;
}

Made convert(const QString &source, const QString &convertTo, const QString &outFolder,
             const std::optional<QString> &inputFilter, int timeoutMs, const CancellationFlag *cancel)
{
    const QString office = ConvertTools::officePath();
    if (office.isEmpty())
        return {FileOpError{QStringLiteral("documents need LibreOffice (install libreoffice-writer-nogui)")}, {}};
    QTemporaryDir work;
    if (!work.isValid())
        return {FileOpError{QStringLiteral("couldn't make a temporary folder")}, {}};
    const QString profile = work.filePath(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(profileSettings()) < 0)
        return {FileOpError{QStringLiteral("couldn't prepare LibreOffice")}, {}};
    // QFile buffers what is written; closing hands it to the system before the child reads it.
    settings.close();

    // The child runs in another working folder, so a relative source would point elsewhere.
    // outFolder is passed on as it is and must be absolute for the same reason.
    const ConvertTools::ToolPath input(QFileInfo(source).absoluteFilePath());
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("-env:UserInstallation=")
                              + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded)};
    if (inputFilter)
        arguments << QStringLiteral("--infilter=") + *inputFilter;
    // The document goes by its absolute path, so it can never be read as an option.
    arguments << QStringLiteral("--convert-to") << convertTo << QStringLiteral("--outdir") << outFolder << input.path();
    ConvertTools::Run run;
    run.program = office;
    run.arguments = arguments;
    run.workingFolder = work.path();
    run.timeoutMs = timeoutMs;
    run.withoutNetwork = true;
    if (std::optional<FileOpError> failed = ConvertTools::runTool(run, cancel))
        return {failed, {}};
    // The result's name is LibreOffice's choice, so the folder is listed to find it. outFolder
    // must be empty before the call: an older file plus the new one makes two and is reported as a
    // failure, and an older file alone would pass for the result. An empty list means the run
    // ended without an error but made nothing.
    const QStringList made = QDir(outFolder).entryList(QDir::Files | QDir::Hidden);
    if (made.size() != 1)
        return {FileOpError{QStringLiteral("LibreOffice couldn't convert the document")}, {}};
    return {std::nullopt, outFolder + u'/' + made.first()};
}

} // namespace OfficeRun
