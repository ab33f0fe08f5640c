/*
 * Puts together one long page of text in the constructor and sets it in a scroll area. The small
 * helpers make labels, rules and tinted icons without a parent; the layouts they are added to hand
 * them to the page, which goes to the scroll area last. Key names are looked up during
 * construction and not refreshed later. showShortcuts() and shortcutsTop() measure one kept title
 * label, the first against the page, the second against the viewport.
 */
#include "app/HelpWindow.h"

#include "platform/IconTheme.h"
#include "shell/KeyBindings.h"
#include "shell/VeltoCommands.h"
#include "widgets/PlainLabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString key(KeyCommand command)
{
    return KeyBindings::shortcutText(command);
}

// `scale` multiplies the label's own font size, so headings follow the application font: at 10
// points, 1.6 gives 16 and 0.95 gives 9.5, which is why the fractional size calls are used.
QLabel *label(const QString &text, double scale = 1.0, bool bold = false)
{
    auto *line = new PlainLabel(text);
    QFont font = line->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    line->setFont(font);
    return line;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The topic's symbol in the tint colour: a symbolic icon is a shape, so only its alpha counts.
QLabel *iconLabel(const QIcon &icon, int size)
{
    auto *image = new PlainLabel;
    QPixmap shape = icon.pixmap(size, size);
    QPainter painter(&shape);
    // SourceIn paints the fill only as strongly as the pixels already there are opaque: clear ones
    // stay clear, a half-opaque edge gets half the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), image->palette().color(QPalette::Highlight));
    painter.end();
    image->setPixmap(shape);
    // At least 24 wide, so a symbol of 22 has one free on each side, and the topic texts start at
    // the same place even if a theme gives a smaller one.
    image->setFixedWidth(std::max(size, 24));
    image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return image;
}

} // namespace

QList<HelpWindow::Topic> HelpWindow::topics()
{
    using K = KeyCommand;
    // Each body with keys gets them from one arg() call with several arguments, which replaces in
    // a single pass, so a key's text is not itself searched for placeholders. Numbers follow
    // argument order: in the first topic %5 is the dual pane key. A number and its argument must
    // be added or removed together.
    return {
        {{QStringLiteral("folder-symbolic"), QStringLiteral("folder")}, QStringLiteral("Browsing"),
         QStringLiteral("Switch views with %1 to %2 (list, tree, columns, icons). Type a path with %3, or go to a "
                        "folder with %4. %5 opens a second pane for copying between two folders.")
             .arg(key(K::viewAsList), key(K::viewAsIcons), key(K::typePath), key(K::goToFolder), key(K::dualPane))},
        {{QStringLiteral("starred-symbolic"), QStringLiteral("starred")}, QStringLiteral("Velto AI"),
         QStringLiteral("Type a question into the search field, or open the Assistant with %1. Velto can look "
                        "through files on its own, but it never changes anything until you approve a plan. Every "
                        "approved change can be undone with %2.")
             .arg(key(K::askVelto), key(K::undo))},
        {{QStringLiteral("system-search-symbolic"), QStringLiteral("edit-find")}, QStringLiteral("Smart folders and search"),
         QStringLiteral("Recents, Screenshots, Large Files and the other sidebar searches look through your home "
                        "folder and connected drives. The chips above the results filter by where files live: this "
                        "computer, Dropbox, Google Drive and so on.")},
        {{QStringLiteral("network-transmit-receive-symbolic"), QStringLiteral("network-transmit-receive")},
         QStringLiteral("Copying, sending and servers"),
         QStringLiteral("Copies show speed and time left, and you can pause them (%1 shows transfers). Connect to "
                        "SMB, AFP, NFS, WebDAV or SFTP servers with %2. Hosts in ~/.ssh/config show up under Servers.")
             .arg(key(K::showTransfers), key(K::connectToServer))},
        {{QStringLiteral("system-file-manager-symbolic"), QStringLiteral("system-file-manager")},
         QStringLiteral("Using Velto as your file manager"),
         QStringLiteral("Settings › General › Make Velto the Default. Folders you open and “Show in Folder” in other "
                        "apps then open in Velto. Your desktop keeps drawing its own icons. To undo it, press Give "
                        "Back there: folders then open in the file manager you had before.")},
        {{QStringLiteral("dialog-password-symbolic"), QStringLiteral("dialog-password")}, QStringLiteral("Your files and the AI"),
         QStringLiteral("To answer you, Velto sends file names, and the contents it reads, to the AI model you set "
                        "up. Settings › AI can stop the assistant from reading contents.")},
    };
}

QString HelpWindow::keysText(const QList<QKeySequence> &keys)
{
    return KeyBindings::keysText(keys);
}

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Velto Help"));
    setMinimumSize(520, 480);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(22);

    // Header: the icon, the title and the version.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    const QIcon appIcon = QApplication::windowIcon().isNull()
        ? IconTheme::icon({QStringLiteral("system-file-manager"), QStringLiteral("folder")})
        : QApplication::windowIcon();
    auto *icon = new PlainLabel;
    icon->setPixmap(appIcon.pixmap(48, 48));
    icon->setFixedSize(48, 48);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(QStringLiteral("Velto Help"), 1.6, true));
    const QString version = QCoreApplication::applicationVersion();
    // Without a version no line is made and m_version stays null, so callers of versionLine() must
    // expect that.
    if (!version.isEmpty()) {
        m_version = label(QStringLiteral("Version ") + version, 0.95);
        m_version->setForegroundRole(QPalette::PlaceholderText);
        titles->addWidget(m_version);
    }
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);

    for (const Topic &topic : topics()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(iconLabel(IconTheme::icon(topic.icons), 22), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(label(topic.title, 1.0, true));
        QLabel *body = label(topic.body);
        body->setWordWrap(true);
        body->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(body);
        row->addLayout(texts, 1);
        column->addLayout(row);
    }

    column->addWidget(divider());
    m_shortcutsTitle = label(QStringLiteral("Keyboard shortcuts"), 1.0, true);
    column->addWidget(m_shortcutsTitle);

    auto *grid = new QWidget;
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(6);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(grid->font().pointSizeF());
    const QList<KeyBinding> &bindings = KeyBindings::all();
    for (int i = 0; i < bindings.size(); ++i) {
        const KeyBinding &binding = bindings.at(i);
        auto *keys = new PlainLabel(keysText(binding.keys));
        keys->setFont(mono);
        keys->setWordWrap(true);
        auto *action = new PlainLabel(binding.title);
        action->setWordWrap(true);
        action->setForegroundRole(QPalette::PlaceholderText);
        // Filling their cells, so a wrapped label is given the height for the width it gets.
        keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        action->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_grid->addWidget(keys, i, 0);
        m_grid->addWidget(action, i, 1);
    }
    // Shares the width 2 to 3: with 514 available, 14 go to the gap, 200 to the keys and 300 to
    // the titles, as far as minimum widths allow.
    m_grid->setColumnStretch(0, 2);
    m_grid->setColumnStretch(1, 3);
    column->addWidget(grid);

    column->addWidget(divider());
    auto *links = new QHBoxLayout;
    const auto link = [](const QString &title, const QString &address) {
        auto *line = new PlainLabel;
        line->setTextFormat(Qt::RichText); // markup: ours, the address and title escaped
        // Escaping keeps a quote in the address from ending the href early. Both values go in by
        // one arg() pass, so the %20 in the mail address stays as it is.
        line->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), title.toHtmlEscaped()));
        line->setOpenExternalLinks(true);
        return line;
    };
    links->addWidget(link(QStringLiteral("Questions and answers"), VeltoCommands::questionsAddress()));
    links->addSpacing(16);
    links->addWidget(link(QStringLiteral("Email support"),
                          QStringLiteral("mailto:") + VeltoCommands::supportAddress() + QStringLiteral("?subject=Velto%20help")));
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(1);

    m_scroll = new QScrollArea;
    // Lets the page follow the view's width, which makes its labels wrap again on a resize; with
    // the horizontal bar off, text wider than the view could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always present, so the width left for text does not depend on the page's height; a bar that
    // came and went could rewrap the text and change that height again.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

void HelpWindow::showShortcuts()
{
    // The page's layout must be done before the title's place is known.
    m_scroll->widget()->adjustSize();
    // The title's y within the page is the scroll value that brings it to the top of the view. The
    // bar caps the value at page height less view height: with the title at 700, a page of 1200
    // and a view of 600, it stops at 600 and the title stands at 100.
    m_scroll->verticalScrollBar()->setValue(m_shortcutsTitle->mapTo(m_scroll->widget(), QPoint(0, 0)).y());
}

// Measured against the viewport, so the scroll position counts: a title at 700 in the page gives
// 500 after scrolling 200, and a negative number once scrolled past.
int HelpWindow::shortcutsTop() const
{
    return m_shortcutsTitle->mapTo(m_scroll->viewport(), QPoint(0, 0)).y();
}
