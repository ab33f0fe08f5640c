/*
 * Sends a one-tab workspace through compact JSON bytes and back, then compares the two view names
 * of its first tab. A second check asks ViewModes for the same two names, since a name can survive
 * storage and still match no view.
 */
#include "shell/Workspace.h"
#include "browser/Location.h"
#include "diagnostics/SelfTest.h"

#include <QJsonDocument>

// A saved workspace survives its stored form with its views, and the stored view names are
// the pane's view modes.
void runWorkspaceChecks(const SelfTestContext &context)
{
    const Workspace::Tab tab{context.root, QStringLiteral("columns"), QStringLiteral("/tmp"), QStringLiteral("tree")};
    const Workspace workspace{QUuid::createUuid(), QStringLiteral("QA"), {tab}, QDateTime::currentDateTimeUtc()};

    const QByteArray data = QJsonDocument(workspace.toJson()).toJson(QJsonDocument::Compact);
    const QJsonDocument read = QJsonDocument::fromJson(data);
    // Bytes that do not parse to an object give nullopt, which fails the check below instead of
    // decoding an empty object.
    const std::optional<Workspace> decoded = read.isObject() ? Workspace::fromJson(read.object()) : std::nullopt;
    selfTestCheck(decoded && !decoded->tabs.isEmpty() && decoded->tabs.first().view == QLatin1String("columns")
                      && decoded->tabs.first().otherView == QStringLiteral("tree"),
                  QStringLiteral("workspace: tabs encode and decode"));

    selfTestCheck(ViewModes::fromRaw(QStringLiteral("columns")).has_value()
                      && ViewModes::fromRaw(QStringLiteral("tree")).has_value(),
                  QStringLiteral("workspace: saved view names map to views"));
}
