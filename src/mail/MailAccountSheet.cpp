/*
 * Builds the dialog around a MailAccountForm and keeps the two in step. Input goes into the form
 * first, then refresh() copies the form's state back to the widgets, and save() passes the form's
 * result to the store before closing. The store is held by reference and must outlive the sheet.
 */
#include "mail/MailAccountSheet.h"

#include "mail/MailStore.h"
#include "platform/IconTheme.h"
#include "widgets/PlainLabel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Makes a dimmed, wrapping note at 85% of the normal size, so 10 pt becomes 8.5 pt. The label has
// no parent yet; the layout it is added to gives it one.
QLabel *caption(const QString &text)
{
    auto *label = new PlainLabel(text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

} // namespace

MailAccountSheet::MailAccountSheet(MailStore &store, std::optional<MailAccount> account,
                                   std::function<void(const MailAccount &)> onAdded, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_form(std::move(account))
    , m_onAdded(std::move(onAdded))
{
    setWindowTitle(m_form.title());
    setFixedWidth(440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *title = new PlainLabel(m_form.title());
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);

    m_service = new QComboBox;
    // Each item carries the provider's raw value as data. The change handler and refresh() both go
    // by that value, so neither depends on the order of the list.
    for (const MailProvider provider : MailProvider::all())
        m_service->addItem(IconTheme::icon({provider.symbol(), QStringLiteral("mail-message")}), provider.label(),
                           provider.rawValue());
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Service"), m_service);
    layout->addLayout(form);

    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Name, like “Work” or your address"));
    layout->addWidget(m_name);

    m_url = new QLineEdit;
    m_url->setPlaceholderText(QStringLiteral("Web address"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    m_url->setFont(mono);
    layout->addWidget(m_url);

    m_hint = caption(MailAccountForm::gmailHint());
    layout->addWidget(m_hint);
    layout->addWidget(caption(MailAccountForm::signInNote()));
    m_full = caption(MailStore::fullSentence());
    layout->addWidget(m_full);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    m_confirm = new QPushButton(m_form.confirmTitle());
    m_confirm->setDefault(true);
    m_confirm->setAutoDefault(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Cancel would then take
    // over the Enter key whenever it had the focus.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &MailAccountSheet::save);
    // Connected only after the list is filled: adding the first item moves the index from -1 to 0,
    // which would otherwise set that service on the form.
    connect(m_service, &QComboBox::currentIndexChanged, this, [this] {
        m_form.setProvider(MailProvider::fromRawValue(m_service->currentData().toString()));
        refresh();
    });
    // textEdited fires for typing but not for setText(), so text written by the sheet doesn't come
    // back as input. The name affects neither the buttons nor the notes, hence no refresh().
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.setName(text); });
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.setUrl(text);
        refresh();
    });
    m_name->setText(m_form.name());
    // The name is what a person types first; the service picker is a click away.
    m_name->setFocus(Qt::OtherFocusReason);
    refresh();
}

// Brings the widgets in line with the form. It runs at the end of construction and after each
// change of service or address.
void MailAccountSheet::refresh()
{
    {
        // Without the blocker, setting the index would emit currentIndexChanged and enter
        // refresh() again through the handler.
        const QSignalBlocker quiet(m_service);
        m_service->setCurrentIndex(m_service->findData(m_form.provider().rawValue()));
    }
    // setText() moves the cursor to the end. While the person types, both texts are already equal,
    // so the cursor stays where it is.
    if (m_url->text() != m_form.url())
        m_url->setText(m_form.url());
    m_hint->setVisible(m_form.showsGmailHint());
    // Saving an edited account needs no free place, so a full store blocks only new ones.
    const bool full = !m_form.isEditing() && m_store.isFull();
    m_full->setVisible(full);
    m_confirm->setEnabled(m_form.canSave() && !full);
}

void MailAccountSheet::save()
{
    if (!m_form.canSave())
        return;
    const MailAccount account = m_form.result();
    if (m_form.isEditing()) {
        m_store.update(account);
    } else {
        // When the store refuses the account, the sheet stays open with everything typed still in
        // it.
        if (!m_store.add(account))
            return;
        if (m_onAdded)
            m_onAdded(account);
    }
    accept();
}

MailAccountSheet *MailAccountSheet::open(MailStore &store, std::optional<MailAccount> account, QWidget *parent,
                                         std::function<void(const MailAccount &)> onAdded)
{
    // show() returns at once, so the outcome arrives through the store and `onAdded`. The sheet
    // deletes itself on closing; a caller that keeps the returned pointer longer needs a QPointer.
    auto *sheet = new MailAccountSheet(store, std::move(account), std::move(onAdded), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    return sheet;
}
