/*
 * Shows one TransferJob as a row: kind icon, title, progress, file count, status text and buttons.
 * The constructor builds the widgets once; after that every `changed` signal of the job runs
 * `refresh`, which reads the whole state from the job again and decides what is visible. Clicks
 * act on the job or its manager and do not alter the row directly, so the display follows the job.
 * Icons are kept between refreshes, because painting them is the costly part.
 */
#include "window/TransferRow.h"

#include "core/Formatters.h"
#include "platform/FileNames.h"
#include "transfers/TransferManager.h"
#include "window/TransferGlyphs.h"
#include "window/TransferLook.h"
#include "widgets/SymbolIcon.h"
#include "widgets/MiddleElide.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor transferOrange(255, 149, 0);
const QColor transferGreen(52, 199, 89);
const QColor transferRed(215, 0, 21);

void setForeground(QWidget *widget, const QColor &color)
{
    // The palette is copied, changed and set again so that its other colours stay. Both text roles
    // are set, whichever of them the widget draws with.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QToolButton *controlButton(const QString &tip)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(plainToolTip(tip));
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TransferRow::TransferRow(std::shared_ptr<TransferJob> job, TransferManager &manager, ShowItems showItems,
                         QWidget *parent)
    : QWidget(parent)
    , m_job(std::move(job))
    , m_manager(manager)
    , m_showItems(std::move(showItems))
{
    // Has to come before the `refresh` at the end, which asks for these symbols by name.
    registerTransferGlyphs();
    const QFont base = font();
    const QColor text = palette().color(QPalette::WindowText);

    m_kindIcon = new PlainLabel;
    m_kindIcon->setFixedSize(26, 26);

    m_title = new MiddleElidedLabel;
    m_title->setFont(transferFont(base, 12, QFont::Medium));
    m_progress = new QProgressBar;
    // The bar counts in thousandths; `refresh` scales the job's fraction to match.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_files = new MiddleElidedLabel;
    m_files->setFont(transferFont(base, 10.5));
    setForeground(m_files, transferFaded(text, 0.45));
    m_status = new PlainLabel;
    m_status->setFont(transferFont(base, 11));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines of wrapped text plus 2 px, so a long message cannot stretch the row
    // without limit.
    m_status->setMaximumHeight(3 * m_status->fontMetrics().lineSpacing() + 2);

    auto *details = new QVBoxLayout;
    details->setSpacing(4);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(m_title);
    details->addWidget(m_progress);
    details->addWidget(m_files);
    details->addWidget(m_status);

    m_pause = controlButton(QStringLiteral("Pause"));
    m_stop = controlButton(QStringLiteral("Stop"));
    m_show = controlButton(QStringLiteral("Show the new items"));
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(m_pause);
    controls->addWidget(m_stop);
    controls->addWidget(m_show);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(m_kindIcon, 0, Qt::AlignTop);
    row->addLayout(details, 1);
    row->addSpacing(4);
    row->addLayout(controls);
    row->setAlignment(controls, Qt::AlignVCenter);

    // The lambdas can hold a plain pointer because `m_job` shares ownership of the job for as long
    // as the row lives, and the connections end with the row. Pausing goes straight to the job,
    // while stopping goes through the manager.
    TransferJob *observed = m_job.get();
    connect(m_pause, &QToolButton::clicked, this, [observed] { observed->togglePause(); });
    connect(m_stop, &QToolButton::clicked, this, [this, observed] { m_manager.cancel(*observed); });
    connect(m_show, &QToolButton::clicked, this, [this, observed] {
        if (m_showItems)
            m_showItems(observed->created());
    });
    connect(observed, &TransferJob::changed, this, &TransferRow::refresh);
    // Gives the widgets their first contents; the signal covers only later changes.
    refresh();
}

TransferRow::~TransferRow() = default;

QString TransferRow::kindSymbol(const TransferJob &job)
{
    switch (job.kind().which) {
    case TransferJob::Kind::send: return QStringLiteral("velto-send");
    case TransferJob::Kind::download: return QStringLiteral("velto-download");
    case TransferJob::Kind::move: return QStringLiteral("velto-move");
    // Copy leaves the switch for the shared return below, which also keeps a result for a value
    // outside the listed cases.
    case TransferJob::Kind::copy: break;
    }
    return QStringLiteral("edit-copy");
}

QString TransferRow::filesText(const TransferJob &job)
{
    // The line appears only while a job of two or more files runs and has a current name, as in "3
    // of 12 files · name". An empty result makes `refresh` hide the label.
    if (job.phase() != TransferJob::Phase::running || job.currentName().isEmpty() || job.totalFiles() < 2)
        return {};
    const QLocale locale = userLocale();
    return locale.toString(job.doneFiles()) + QStringLiteral(" of ") + locale.toString(job.totalFiles())
        + QStringLiteral(" files \u00B7 ") + FileNames::shown(job.currentName());
}

void TransferRow::refresh()
{
    const TransferJob &job = *m_job;
    const TransferJob::Phase::Case phase = job.phase().which;
    const QColor text = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor background = palette().color(QPalette::Window);

    const QString badge = phase == TransferJob::Phase::done     ? QStringLiteral("emblem-ok")
                          : phase == TransferJob::Phase::failed ? QStringLiteral("dialog-error")
                                                                : QString();
    // Kind and badge together form the key of the painted icon, for example
    // "velto-move+emblem-ok". Progress signals leave the key unchanged and so skip the painting.
    const QString icon = kindSymbol(job) + QLatin1Char('+') + badge;
    if (icon != m_shownIcon) {
        m_shownIcon = icon;
        const qreal ratio = devicePixelRatioF();
        // The pixmap is allocated in device pixels, 52 by 52 at a ratio of 2. Setting the ratio on
        // it lets the painting below keep using 26 by 26 coordinates.
        QPixmap pixmap(QSize(26, 26) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, kindSymbol(job), QRectF(0, 0, 26, 26), accent);
        if (!badge.isEmpty()) {
            // The badge takes the lower right 13 px. A disc in the window colour clears the kind
            // icon beneath it, and the badge is drawn 1 px inside, which leaves a thin rim between
            // the two.
            const QRectF corner(26 - 13, 26 - 13, 13, 13);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(background);
            painter.drawEllipse(corner);
            paintSymbol(painter, badge, corner.adjusted(1, 1, -1, -1),
                        phase == TransferJob::Phase::done ? transferGreen : transferRed);
        }
        // Painting has to end before the pixmap is handed to the label, since the painter is still
        // alive in this scope.
        painter.end();
        m_kindIcon->setPixmap(pixmap);
    }

    m_title->setText(job.title());
    m_title->setToolTip(plainToolTip(job.title()));
    const bool pending = job.isPending();
    m_progress->setVisible(pending);
    if (pending) {
        // The cast drops the remainder: 0.2567 gives 256, and 0.9996 gives 999, so the bar is not
        // full before the fraction reaches 1.
        m_progress->setValue(int(job.fraction() * 1000));
        QPalette bar = m_progress->palette();
        // Highlight is the role that colours the filled part; it is set at each refresh so that
        // resuming a job brings the accent colour back.
        bar.setColor(QPalette::Highlight, job.isPaused() ? transferOrange : accent);
        m_progress->setPalette(bar);
    }
    const QString files = filesText(job);
    m_files->setText(files);
    m_files->setVisible(!files.isEmpty());
    m_status->setText(job.statusText());
    setForeground(m_status, phase == TransferJob::Phase::failed ? transferRed : transferFaded(text, 0.65));

    const bool running = phase == TransferJob::Phase::running;
    m_pause->setVisible(running);
    const QString pauseTip = job.isPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause");
    // The constructor sets the "Pause" tip but no icon, so comparing tips alone would leave the
    // button blank at its first showing; the null test covers that case.
    if (running && (m_pause->toolTip() != pauseTip || m_pause->icon().isNull())) {
        const QString symbol = job.isPaused() ? QStringLiteral("velto-resume-filled") : QStringLiteral("velto-pause-filled");
        m_pause->setIcon(symbolIcon(symbol, 18, transferFaded(text, 0.6)));
        m_pause->setToolTip(plainToolTip(pauseTip));
    }
    // Stop is offered for the whole pending time, whereas Pause needs the running phase. Its
    // symbol does not vary, so it is made once, when first needed.
    m_stop->setVisible(pending);
    if (pending && m_stop->icon().isNull())
        m_stop->setIcon(symbolIcon(QStringLiteral("process-stop"), 18, transferFaded(text, 0.6)));
    // A finished job that created nothing has no items to reveal, so the button stays hidden.
    const bool showable = job.isFinished() && !job.created().isEmpty();
    m_show->setVisible(showable);
    if (showable && m_show->icon().isNull())
        m_show->setIcon(
            symbolIcon(QStringLiteral("velto-reveal-filled"), 18, transferFaded(text, 0.6)));
}
