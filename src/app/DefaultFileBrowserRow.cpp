/*
 * Shows the current default state as a title, a caption and one button, with the query and the
 * change both run on worker threads. The constructor fills in provisional text and starts
 * readState(), whose answer reaches the widgets through present(). A click runs change(), which
 * ends in another readState(), so the text follows what the system reports and not what was
 * requested.
 */
#include "app/DefaultFileBrowserRow.h"

#include "core/FutureResult.h"
#include "platform/DefaultFileViewer.h"
#include "widgets/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrentRun>

DefaultFileBrowserRow::DefaultFileBrowserRow(Settings &settings, QString program, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_program(std::move(program))
{
    m_title = new PlainLabel;
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_caption = new PlainLabel;
    m_caption->setWordWrap(true);
    m_button = new QPushButton;
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_caption);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(texts, 1);
    layout->addWidget(m_button, 0, Qt::AlignTop);
    connect(m_button, &QPushButton::clicked, this, &DefaultFileBrowserRow::change);
    // m_busy starts as true, so this provisional "not default" text comes with a disabled button.
    present(false);
    readState();
}

void DefaultFileBrowserRow::present(bool isDefault)
{
    m_isDefault = isDefault;
    if (isDefault) {
        m_title->setText(QStringLiteral("Velto is your default file browser"));
        m_caption->setText(QStringLiteral("Folders you open and \u201CShow in Folder\u201D in other apps now open in Velto."));
        m_button->setText(QStringLiteral("Give Back"));
        m_button->setDefault(false);
    } else {
        m_title->setText(QStringLiteral("Velto is not your default file browser"));
        m_caption->setText(QStringLiteral("Open folders and \u201CShow in Folder\u201D from other apps in Velto."));
        m_button->setText(QStringLiteral("Make Velto the Default"));
        m_button->setDefault(true);
    }
    m_button->setEnabled(!m_busy);
}

void DefaultFileBrowserRow::readState()
{
    m_busy = true;
    m_button->setEnabled(false);
    onFutureResult(this, QtConcurrent::run([] { return DefaultFileViewer::isDefaultFileViewer(); }), [this](bool isDefault) {
        // Cleared before present(), which enables the button from m_busy; in the other order the
        // button would stay disabled.
        m_busy = false;
        present(isDefault);
        Q_EMIT stateRead();
    });
}

void DefaultFileBrowserRow::change()
{
    if (m_busy)
        return;
    m_busy = true;
    m_button->setEnabled(false);
    // The worker gets this pointer and copies, never the row itself; the settings must outlive the
    // call.
    Settings *settings = &m_settings;
    const QString program = m_program;
    const bool make = !m_isDefault;
    auto changed = QtConcurrent::run([settings, program, make] {
        return make ? DefaultFileViewer::makeDefaultFileViewer(*settings, program)
                    : DefaultFileViewer::restoreDesktopAsDefault(*settings);
    });
    // m_busy stays true from the click until this read answers, so a second change cannot overlap
    // the first.
    onFutureResult(this, changed, [this](bool) { readState(); });
}
