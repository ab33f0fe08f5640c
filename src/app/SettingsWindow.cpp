/*
 * Shows the AI and General panes as two tabs and remembers which was selected. The constructor
 * builds both, selects the stored tab and only then listens for changes. From there a click and a
 * showTab call take the same path: currentChanged stores the page's object name, which is also
 * what currentTab returns.
 */
#include "app/SettingsWindow.h"

#include "app/AISettingsPane.h"
#include "app/GeneralSettingsPane.h"
#include "platform/IconTheme.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString tabKey = QStringLiteral("settingsTab");
// Serves as both object name and stored value; with another text here, a saved "ai" would open
// General.
const QString aiTab = QStringLiteral("ai");
const QString generalTab = QStringLiteral("general");

} // namespace

SettingsWindow::SettingsWindow(Settings &settings, AISettings &aiSettings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Settings"));
    // Each opening starts afresh: a key typed and not saved does not outlive the window, and
    // a test still running is cancelled with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(contentSize);
    m_tabs = new QTabWidget;
    m_ai = new AISettingsPane(aiSettings);
    m_ai->setObjectName(aiTab);
    m_general = new GeneralSettingsPane(settings, QCoreApplication::applicationFilePath());
    m_general->setObjectName(generalTab);
    m_tabs->addTab(m_ai, IconTheme::icon({QStringLiteral("starred-symbolic"), QStringLiteral("starred")}),
                   QStringLiteral("AI"));
    m_tabs->addTab(m_general,
                   IconTheme::icon({QStringLiteral("emblem-system-symbolic"), QStringLiteral("preferences-system")}),
                   QStringLiteral("General"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs);

    // Adding the first tab already made AI current. Had the handler below been connected by then,
    // it would have replaced a stored "general" with "ai" before this read.
    showTab(settings.stringValue(tabKey, generalTab));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when no tab is left; widget() then gives null and the stored choice
        // stays.
        if (QWidget *page = m_tabs->widget(index))
            m_settings.setString(tabKey, page->objectName());
    });
}

void SettingsWindow::showTab(const QString &tab)
{
    m_tabs->setCurrentWidget(tab == aiTab ? static_cast<QWidget *>(m_ai) : m_general);
}

QString SettingsWindow::currentTab() const
{
    return m_tabs->currentWidget()->objectName();
}

DefaultFileBrowserRow *SettingsWindow::defaultFileBrowser() const
{
    return m_general->defaultFileBrowser();
}
