#pragma once

#include <QWidget>

class MailStore;
class QLabel;

// The notice above a mail page while files wait for its file chooser: which files, that the
// page's own Attach button takes them, and Cancel (the waiting list empties). Shown only
// while files wait; follows the store. Main thread.
class MailAttachBanner : public QWidget
{
    Q_OBJECT

public:
    explicit MailAttachBanner(MailStore &store, QWidget *parent = nullptr);

    // "Click the paperclip (Attach) in the message: Velto fills in “a.pdf” for you." for one
    // file, "… fills in 3 files for you." for more.
    static QString text(const QStringList &files);
    QString shownText() const;
    void cancel();

private:
    void refresh();

    MailStore &m_store;
    QLabel *m_text = nullptr;
};
