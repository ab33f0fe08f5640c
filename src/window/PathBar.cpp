/*
 * Shows a pane's place as a row of crumbs, as a title, or as a field to type a path: three pages
 * of one stack. A change of location, remote, mail account or selection runs rebuild, which makes
 * a new crumb row or sets the title and then calls updateMode to pick the page. Double clicks,
 * Escape and loss of focus only set editingPath on the state; the page follows from its signal.
 * Completions and typed paths are answered later, and generation numbers drop answers that have
 * been overtaken.
 */
#include "window/PathBar.h"

#include "browser/BrowserState.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "shell/KeyBindings.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"
#include "window/CrumbTrail.h"
#include "window/PathCrumb.h"
#include "window/TypedPath.h"

#include <QApplication>
#include <QCompleter>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStringListModel>
#include <QTimer>
#include <QtConcurrentRun>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

// The names that complete what is typed: the entries of the folder named before the last
// "/" whose names begin with the rest (case ignored; hidden ones only after a "."), folders
// ending in "/". Listed on a worker; a listing for text that has changed since is dropped.
class PathCompletions : public QObject
{
public:
    PathCompletions(QLineEdit *field, QObject *parent)
        : QObject(parent)
        , m_field(field)
        , m_model(new QStringListModel(this))
        , m_completer(new QCompleter(m_model, this))
    {
        m_completer->setCaseSensitivity(Qt::CaseInsensitive);
        m_completer->setCompletionMode(QCompleter::PopupCompletion);
        m_completer->setMaxVisibleItems(12);
        field->setCompleter(m_completer);
    }

    void update(const QString &text, const QString &base)
    {
        // Raised even for blank text, so a listing still under way cannot fill the list again
        // after it was emptied.
        const int generation = ++m_generation;
        // "~/Do" splits into "~/" and "Do". Without a slash lastIndexOf gives -1, so the folder
        // text is empty and the whole text is the prefix.
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        const QString folderText = text.left(slash + 1);
        const QString prefix = text.mid(slash + 1);
        if (text.trimmed().isEmpty()) {
            m_model->setStringList({});
            return;
        }
        // The lambda holds copies only and touches no member, since it runs on a worker while the
        // field may change or go away.
        auto listed = QtConcurrent::run(diskQuestionPool(), [base, folderText, prefix] {
            // "~name/" asks the user database: here, off the main thread.
            const std::optional<QString> folder =
                resolveTypedPathOfUser(folderText.isEmpty() ? QStringLiteral(".") : folderText, base);
            if (!folder)
                return QStringList();
            // By the names' bytes, so a name that is not UTF-8 completes to itself.
            const Descriptor fd(::open(FileNames::toKernel(*folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            std::vector<QByteArray> names;
            if (!fd.isOpen() || FileSystem::readNames(fd.get(), names) != 0)
                return QStringList();
            const bool hidden = prefix.startsWith(QLatin1Char('.'));
            QStringList matching;
            for (const QByteArray &bytes : names) {
                const QString name = FileNames::fromKernel(bytes);
                if ((hidden || !name.startsWith(QLatin1Char('.'))) && name.startsWith(prefix, Qt::CaseInsensitive))
                    matching.append(name);
            }
            // Sorted before the cut at `limit`, so a large folder offers its first 200 matches in
            // order, and at most that many are asked for their type.
            std::sort(matching.begin(), matching.end(),
                      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            QStringList made;
            for (const QString &name : std::as_const(matching)) {
                struct stat st; // links followed: a link to a folder completes as a folder
                // Asked relative to the open folder. A link whose target is missing fails here and
                // completes without "/".
                const bool isFolder = ::fstatat(fd.get(), FileNames::toKernel(name).constData(), &st, 0) == 0 && S_ISDIR(st.st_mode);
                // The folder goes back as it was typed, not as resolved: "~/Do" completes to
                // "~/Documents/", which still begins with the typed text as the completer needs.
                made.append(folderText + name + (isFolder ? QStringLiteral("/") : QString()));
                if (made.size() == limit)
                    break;
            }
            return made;
        });
        onFutureResult(this, listed, [this, generation](const QStringList &made) {
            if (generation != m_generation)
                return;
            m_model->setStringList(made);
            // An answer that arrives after the field has lost the keyboard fills the list but
            // opens no popup.
            if (m_field->hasFocus() && !made.isEmpty())
                m_completer->complete();
        });
    }

    // Empties the list and overtakes any listing under way, so no old names appear when typing
    // starts or ends.
    void drop()
    {
        ++m_generation;
        m_model->setStringList({});
    }

private:
    static constexpr int limit = 200;
    QLineEdit *m_field;
    QStringListModel *m_model;
    QCompleter *m_completer;
    int m_generation = 0;
};

namespace {

// The chevron between two crumbs.
QLabel *makeSeparator()
{
    auto *separator = new PlainLabel(QStringLiteral("\u203A"));
    separator->setForegroundRole(QPalette::PlaceholderText);
    separator->setAlignment(Qt::AlignCenter);
    return separator;
}

// The pane's item for a selection crumb: from the listing or a cached subfolder listing,
// else read from the disk.
FileItem itemForCrumb(const BrowserState &state, const QString &path)
{
    if (const std::optional<FileItem> known = state.knownItem(path))
        return *known;
    return state.item(path);
}

} // namespace

PathBar::PathBar(BrowserState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    // The width comes from the surrounding layout alone; a long path must not push the window
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(plainToolTip(QStringLiteral("Double-click or press %1 to type a path").arg(KeyBindings::shortcutText(KeyCommand::typePath))));

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the crumbs themselves
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Window);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The end stays in view whenever the row grows, shrinks or the bar is resized.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { m_scroll->horizontalScrollBar()->setValue(max); });

    auto *resultsPage = new QWidget;
    auto *resultsRow = new QHBoxLayout(resultsPage);
    resultsRow->setContentsMargins(0, 0, 0, 0);
    resultsRow->setSpacing(4);
    auto *glass = new PlainLabel;
    glass->setPixmap(QIcon::fromTheme(QStringLiteral("edit-find-symbolic"), QIcon::fromTheme(QStringLiteral("edit-find")))
                         .pixmap(PathCrumb::iconSize));
    m_results = new PlainLabel;
    m_results->setForegroundRole(QPalette::PlaceholderText);
    resultsRow->addWidget(glass);
    resultsRow->addWidget(m_results, 1);

    m_typingPage = new QWidget;
    auto *typingRow = new QHBoxLayout(m_typingPage);
    typingRow->setContentsMargins(0, 0, 0, 0);
    typingRow->setSpacing(6);
    m_field = new QLineEdit;
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Type a path, ~ works"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    m_field->setFont(mono);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent); // no field background on the bar
    m_field->setPalette(clear);
    // Lets eventFilter see Escape and the loss of focus before the field handles them.
    m_field->installEventFilter(this);
    m_message = new PlainLabel;
    QPalette warning = m_message->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc0, 0x39, 0x2b));
    m_message->setPalette(warning);
    m_message->hide();
    typingRow->addWidget(m_field, 1);
    typingRow->addWidget(m_message);
    m_completions = new PathCompletions(m_field, this);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(resultsPage);
    m_stack->addWidget(m_typingPage);

    connect(m_field, &QLineEdit::returnPressed, this, &PathBar::commitTypedPath);
    // textEdited comes only from the user's edits, not from setText, so filling the field by code
    // starts no listing.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        showMessage({});
        updateCompletions();
    });
    connect(&state, &BrowserState::locationChanged, this, &PathBar::rebuild);
    connect(&state, &BrowserState::remoteChanged, this, &PathBar::rebuild);
    connect(&state, &BrowserState::mailAccountChanged, this, &PathBar::rebuild);
    connect(&state, &BrowserState::selectionChanged, this, &PathBar::rebuild);
    connect(&state, &BrowserState::editingPathChanged, this, &PathBar::updateMode);
    // Needs the stack and all three pages, because it ends in updateMode, which switches between
    // them.
    rebuild();
    updateMode();
}

PathBar::~PathBar() = default;

// Children are found in the order they were created, which is the order of the path. There is no
// row while the title page stands in for the crumbs, hence the empty list.
QList<PathCrumb *> PathBar::crumbs() const
{
    if (!m_row)
        return {};
    return m_row->findChildren<PathCrumb *>(Qt::FindDirectChildrenOnly);
}

QStringList PathBar::crumbPaths() const
{
    QStringList paths;
    for (const PathCrumb *crumb : crumbs())
        paths.append(crumb->path());
    return paths;
}

QString PathBar::resultsTitle() const
{
    return m_state.location().isResults() ? m_results->text() : QString();
}

// Tells which page is up, not what the state wants; updateMode compares the two to notice the
// moment typing starts or ends.
bool PathBar::isTyping() const
{
    return m_stack->currentWidget() == m_typingPage;
}

QString PathBar::message() const
{
    // isVisibleTo asks about the label within the bar, so the answer also holds while the window
    // itself is not shown.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

int PathBar::scrollPosition() const
{
    return m_scroll->horizontalScrollBar()->value();
}

int PathBar::scrollEnd() const
{
    return m_scroll->horizontalScrollBar()->maximum();
}

QSize PathBar::minimumSizeHint() const
{
    // Zero width lets the bar shrink to any size; fitCrumbs then folds what has no room.
    return {0, QWidget::minimumSizeHint().height()};
}

QSize PathBar::sizeHint() const
{
    return {200, QWidget::sizeHint().height()};
}

void PathBar::rebuild()
{
    // These point into the row about to be replaced, so they are cleared first; the early return
    // below would otherwise leave them dangling.
    m_foldable.clear();
    m_ellipsis = nullptr;
    m_ellipsisSeparator = nullptr;
    m_firstCrumb = nullptr;
    const Location &location = m_state.location();
    // The title is the host for a server, the results' title when nothing else covers the list,
    // and empty for any other view.
    if (location.isResults() || m_state.showsOtherThanListing()) {
        // A server's folder shows its own crumbs in its view; here only what stays true.
        m_results->setText(m_state.remote()       ? m_state.remote()->host()
                           : location.isResults() && !m_state.showsOtherThanListing() ? location.title()
                                                                                      : QString());
        if (m_row) {
            m_row->deleteLater(); // a crumb may be handling the click that brought us here
            m_row = nullptr;
        }
        updateMode();
        return;
    }
    const QString folder = location.folderPath();
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The first crumb, then the ellipsis (hidden), then the rest; fitCrumbs folds the middle.
    QList<QWidget *> trail;
    bool first = true;
    for (const QString &path : crumbTrail(folder)) {
        if (!first)
            trail.append(makeSeparator());
        trail.append(new PathCrumb(m_state, {path, true, false, true, &m_state, {}}, row));
        if (first)
            m_firstCrumb = trail.last();
        // The ellipsis is one widget holding its own separator and the dots, so both show and hide
        // together, right after the first crumb.
        if (first) {
            auto *ellipsis = new QWidget(row);
            auto *inner = new QHBoxLayout(ellipsis);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(2);
            m_ellipsisSeparator = makeSeparator();
            inner->addWidget(m_ellipsisSeparator);
            auto *dots = new PlainLabel(QStringLiteral("\u2026"));
            dots->setForegroundRole(QPalette::PlaceholderText);
            inner->addWidget(dots);
            ellipsis->hide();
            trail.append(ellipsis);
            m_ellipsis = ellipsis;
        }
        first = false;
    }
    const QStringList selection = selectionCrumbTrail(m_state.selection(), folder);
    for (qsizetype i = 0; i < selection.size(); ++i) {
        const QString &path = selection.at(i);
        const bool last = i == selection.size() - 1;
        std::optional<bool> onDisk = true;
        bool isFolder = true;
        // Only the last crumb needs a lookup, which may read the disk; those before it are passed
        // on as folders. A package is a directory on disk (onDisk true) but not a folder crumb
        // (isFolder false).
        if (last) {
            const FileItem item = itemForCrumb(m_state, path);
            onDisk = item.isDirectory;
            isFolder = item.isDirectory && !item.isPackage;
        }
        trail.append(makeSeparator());
        trail.append(new PathCrumb(m_state, {path, isFolder, last, onDisk, &m_state, {}}, row));
    }
    for (QWidget *widget : std::as_const(trail))
        layout->addWidget(widget);
    layout->addStretch(1);
    // Between the ellipsis and the last separator and crumb.
    m_foldable = trail.size() > 4 ? trail.mid(2, trail.size() - 4) : QList<QWidget *>();
    // A crumb that had the keyboard goes with its row: the new row's last folder crumb takes it.
    const bool crumbHadFocus = m_scroll->widget() && m_scroll->widget()->isAncestorOf(QApplication::focusWidget());
    // Taken out first because setWidget deletes the widget it replaces at once, while one of its
    // crumbs may still be handling a click.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(row);
    m_row = row;
    if (old)
        old->deleteLater();
    if (crumbHadFocus) {
        const QList<PathCrumb *> made = crumbs();
        // Searched from the end, so the deepest folder takes the focus and a selected file is
        // passed over.
        const auto folder = std::find_if(made.rbegin(), made.rend(), [](const PathCrumb *c) { return c->isDirectory(); });
        if (folder != made.rend())
            (*folder)->setFocus(Qt::OtherFocusReason);
    }
    fitCrumbs();
    updateMode();
    scrollToEndSoon();
}

// Decides afresh from the size hints which crumbs show, so folded crumbs come back when the bar
// grows. Only whole pairs from the middle fold, the leftmost first; the last crumb stays.
void PathBar::fitCrumbs()
{
    if (!m_row || !m_ellipsis)
        return;
    const int spacing = m_row->layout()->spacing();
    const auto widthOf = [spacing](const QWidget *widget) { return widget->sizeHint().width() + spacing; };
    int total = 0;
    for (QWidget *widget : m_row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hidden widgets count as well, so the sum is the width of the unfolded row. The ellipsis
        // is left out until folding needs it.
        if (widget != m_ellipsis)
            total += widthOf(widget);
    }
    const int room = m_scroll->viewport()->width();
    qsizetype folded = 0;
    if (total > room && !m_foldable.isEmpty()) {
        // With room for 300, a row of 400 and an ellipsis of 20 the total is 420; folding pairs of
        // 80 gives 340, then 260, so two pairs go and `folded` is 4.
        total += widthOf(m_ellipsis);
        // Separator and crumb go together, from the left.
        while (folded + 1 < m_foldable.size() && total > room) {
            total -= widthOf(m_foldable.at(folded)) + widthOf(m_foldable.at(folded + 1));
            folded += 2;
        }
    }
    for (qsizetype i = 0; i < m_foldable.size(); ++i)
        m_foldable.at(i)->setVisible(i >= folded);
    m_ellipsis->setVisible(folded > 0);
    // Still too wide: the first crumb goes as well, so the end of the path is what shows,
    // never a crumb cut at the window's edge.
    const bool dropFirst = folded > 0 && total > room && m_firstCrumb;
    if (m_firstCrumb)
        m_firstCrumb->setVisible(!dropFirst);
    if (m_ellipsisSeparator)
        m_ellipsisSeparator->setVisible(!dropFirst);
    if (folded > 0) {
        // Pairs start with the separator, so the index before `folded` is the deepest folded
        // crumb; its path contains all the others that were folded.
        if (auto *crumb = qobject_cast<PathCrumb *>(m_foldable.at(folded - 1)))
            m_ellipsis->setToolTip(plainToolTip(crumb->path()));
    }
}

// Brings the page in line with the state. It also runs after each rebuild, so it must do no harm
// when nothing about typing has changed.
void PathBar::updateMode()
{
    const bool typing = m_state.editingPath();
    if (typing) {
        // The field is filled only on entering; a rebuild while typing must not overwrite the
        // user's text.
        if (!isTyping()) {
            m_field->setText(typedPathStartText(m_state.location()));
            showMessage({});
            m_completions->drop();
            m_stack->setCurrentWidget(m_typingPage);
            focusField();
        }
        return;
    }
    const bool wasTyping = isTyping();
    // Makes the answer to a path entered before typing ended count as overtaken.
    ++m_commitGeneration;
    m_completions->drop();
    const bool crumbs = m_state.location().isFolder() && !m_state.showsOtherThanListing();
    // The parent of the results label is the title page.
    m_stack->setCurrentWidget(crumbs ? static_cast<QWidget *>(m_scroll) : static_cast<QWidget *>(m_results->parentWidget()));
    // The page has already changed, so the focus loss caused here is no longer taken for the end
    // of typing by eventFilter.
    if (wasTyping && m_field->hasFocus())
        m_field->clearFocus();
}

void PathBar::focusField()
{
    // On the next turn: the field takes the keyboard once it is shown.
    QTimer::singleShot(0, m_field, [this] {
        // Typing may have ended before this turn came; the hidden field must then not take the
        // keyboard.
        if (!isTyping())
            return;
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    });
}

void PathBar::scrollToEndSoon()
{
    // Waits one turn, so that the layout has given the row its new width and the scroll bar its
    // new end.
    QTimer::singleShot(0, this, [this] { m_scroll->horizontalScrollBar()->setValue(scrollEnd()); });
}

void PathBar::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void PathBar::updateCompletions()
{
    // Relative text is completed from the same base that commitTypedPath resolves it against.
    m_completions->update(m_field->text(), typedPathBase(m_state.location()));
}

// Checks the typed path and shows its target when the answer comes. On failure typing goes on with
// a message beside the field, which the next edit clears.
void PathBar::commitTypedPath()
{
    if (!m_state.editingPath())
        return;
    const int generation = ++m_commitGeneration;
    const QString text = m_field->text();
    auto inspected = inspectTypedPathLater(text, typedPathBase(m_state.location()));
    onFutureResult(this, inspected, [this, generation, text](const TypedPathTarget &target) {
        // The answer counts only if no later Enter or end of typing came in between and the text
        // is still the one that was checked.
        if (generation != m_commitGeneration || !m_state.editingPath() || m_field->text() != text)
            return;
        if (showTypedPathTarget(m_state, target)) {
            m_state.setEditingPath(false);
            return;
        }
        if (const std::function<void()> &beep = m_state.handOffs().beep)
            beep();
        showMessage(typedPathFailure(text, target));
        Q_EMIT typedPathMissing();
    });
}

void PathBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // While typing, a double click keeps its usual handling.
    if (event->button() == Qt::LeftButton && !isTyping()) {
        m_state.setEditingPath(true);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool PathBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Ends typing without opening anything; returning true keeps the key from the field
            // and its parents.
            m_state.setEditingPath(false);
            return true;
        }
        // The completion list takes the focus for a moment: that is no leaving.
        if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason
            && isTyping())
            m_state.setEditingPath(false);
    }
    return QWidget::eventFilter(watched, event);
}

void PathBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Folding comes first, as it changes the width of the row whose end is then scrolled into
    // view.
    fitCrumbs();
    scrollToEndSoon();
}
