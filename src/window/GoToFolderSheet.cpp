#include "window/GoToFolderSheet.h"

#include "browser/BrowserState.h"
#include "core/FutureResult.h"
#include "widgets/PlainLabel.h"
#include "window/TypedPath.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GoToFolderSheet::GoToFolderSheet(BrowserState &state, QWidget *parent)
    : QDialog(parent)
    , m_state(&state)
{
    setWindowTitle(QStringLiteral("Go to Folder"));
    setWindowModality(Qt::WindowModal);

    auto *title = new PlainLabel(QStringLiteral("Go to Folder"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);

    m_field = new QLineEdit(typedPathStartText(state.location()));
    m_field->setPlaceholderText(QStringLiteral("~/Documents or /media/\u2026"));
    m_field->setFixedWidth(fieldWidth);
    m_field->selectAll();

    m_message = new PlainLabel;
    QPalette warning = m_message->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc0, 0x39, 0x2b));
    m_message->setPalette(warning);
    m_message->setWordWrap(true);
    m_message->hide();

    auto *buttons = new QDialogButtonBox;
    // Return is Go, wherever the keyboard is; Cancel never becomes the default on focus.
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    QPushButton *goButton = buttons->addButton(QStringLiteral("Go"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Go closes the sheet only once the path is found: accept() waits for the answer.
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToFolderSheet::go);
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        ++m_generation;
        m_message->hide();
    });
    connect(&state, &QObject::destroyed, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(m_field);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Made the default once the button is inside the sheet, so the sheet knows it as its own
    // and gives the role back after another button held the keyboard.
    goButton->setDefault(true);
}

void GoToFolderSheet::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter that reach the sheet go, whichever button is the default just now: Qt
    // drops the default when the Go button lost the keyboard (Tab past it), and Return in the
    // field did nothing after an error.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        go();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString GoToFolderSheet::message() const
{
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

void GoToFolderSheet::go()
{
    if (!m_state)
        return;
    const int generation = ++m_generation;
    const QString text = m_field->text();
    auto inspected = inspectTypedPathLater(text, typedPathBase(m_state->location()));
    onFutureResult(this, inspected, [this, generation, text](const TypedPathTarget &target) {
        if (generation != m_generation || !m_state)
            return;
        if (showTypedPathTarget(*m_state, target)) {
            accept();
            return;
        }
        if (const std::function<void()> &beep = m_state->handOffs().beep)
            beep();
        m_message->setText(typedPathFailure(text, target));
        m_message->show();
        Q_EMIT pathMissing();
    });
}
