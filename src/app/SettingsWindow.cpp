#include "app/SettingsWindow.h"

#include "app/DefaultFileBrowserRow.h"
#include "platform/Settings.h"

#include <QCoreApplication>

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString tabKey = QStringLiteral("settingsTab");

} // namespace

SettingsWindow::SettingsWindow(Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Settings"));
    m_tabs = new QTabWidget;
    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("general"));
    auto *generalLayout = new QVBoxLayout(general);
    m_defaultFileBrowser = new DefaultFileBrowserRow(settings, QCoreApplication::applicationFilePath());
    generalLayout->addWidget(m_defaultFileBrowser);
    generalLayout->addStretch(1);
    m_tabs->addTab(general, QStringLiteral("General"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    const QString stored = settings.stringValue(tabKey, QStringLiteral("general"));
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i)->objectName() == stored)
            m_tabs->setCurrentIndex(i);
    }
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (QWidget *page = m_tabs->widget(index))
            m_settings.setString(tabKey, page->objectName());
    });
}

QString SettingsWindow::currentTab() const
{
    const QWidget *page = m_tabs->currentWidget();
    return page ? page->objectName() : m_settings.stringValue(tabKey, QStringLiteral("general"));
}
