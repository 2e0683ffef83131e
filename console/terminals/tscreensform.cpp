/*
 * Shows a screenshot tile for each given terminal, refreshed by the button, by the auto-refresh
 * timer, or once from the constructor. A refresh hands each terminal not already busy to a shared,
 * bounded thread pool. The worker takes the screenshot, decodes a thumbnail at tile size, and
 * posts the result back through m_link to fetchDone, which updates the tile and frees the
 * terminal. m_fetching counts fetches in flight, and fetched() is emitted when it falls back to
 * zero. A double click opens the full picture in its own window, and resizing the scroll viewport
 * reflows the grid into as many columns as fit.
 */
#include "console/terminals/tscreensform.h"

#include "console/terminals/screentile.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel
{
namespace
{

// One pool for every screen window of the console, bounded.
QThreadPool& fetchPool()
{
    static QPointer<QThreadPool> pool;
    return applicationPool(pool, TScreensForm::FetchesAtOnce);
}

} // namespace

TScreensForm::TScreensForm(const ClientOptions& options, const std::vector<TermItem>& terms,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(options)
{
    setObjectName(QStringLiteral("ScreensForm"));
    setWindowTitle(tr("查看屏幕"));
    setAttribute(Qt::WA_DeleteOnClose);

    Button1 = new QPushButton(tr("刷新"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    CheckBox1 = new QCheckBox(tr("自动刷新"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(tr("每 %1 秒截图一次").arg(AutoRefreshMs / 1000));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(AutoRefreshMs);
    auto* hint = new QLabel(tr("双击截图显示原大小"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(CheckBox1);
    buttons->addStretch(1);
    buttons->addWidget(hint);

    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("TileGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_scroll, 1);

    // m_terms and m_tiles grow in step, so one index names the same terminal in both; each tile's
    // double-click lambda captures that index, and fetch, fetchDone and showFullSize all rely on
    // it.
    for (const TermItem& term : terms) {
        m_terms.push_back({term.ID, term.IP, false});
        auto* tile = new ScreenTile(term.ID, term.Position, m_grid);
        const int index = int(m_tiles.size());
        connect(tile, &ScreenTile::doubleClicked, this, [this, index] { showFullSize(index); });
        m_tiles.push_back(tile);
    }

    connect(Button1, &QPushButton::clicked, this, &TScreensForm::Button1Click);
    // The timer runs the same refresh as the button, so an automatic refresh also passes over
    // terminals still busy.
    connect(Timer1, &QTimer::timeout, this, &TScreensForm::Button1Click);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Timer1->start();
        else
            Timer1->stop();
    });

    // Up to four tiles side by side at first; the grid follows the width.
    const int across = qBound(1, int(m_tiles.size()), 4);
    // Rows are capped at three: 6 tiles give 4 across and (6+3)/4 = 2 down; 20 tiles give 4 across
    // and 5 down, cut to 3; no tiles give 1 by 1.
    const int down = qBound(1, (int(m_tiles.size()) + across - 1) / across, 3);
    const QSize tile = m_tiles.empty() ? QSize(340, 260) : m_tiles.front()->sizeHint();
    const int gap = qMax(0, m_gridLayout->spacing());
    const QMargins margins = m_gridLayout->contentsMargins();
    const int barWidth = m_scroll->verticalScrollBar()->sizeHint().width();
    resize(across * (tile.width() + gap) + margins.left() + margins.right() + barWidth + 40,
           down * (tile.height() + gap) + margins.top() + margins.bottom() + 70);
    Button1Click();
}

TScreensForm::~TScreensForm()
{
    // Fetches still running end at once and find nobody to tell.
    m_link.detach();
}

void TScreensForm::Button1Click()
{
    // fetched() is emitted here only when nothing was in flight and nothing was started, which
    // happens with an empty terminal list; otherwise fetchDone emits it when the last fetch
    // returns.
    const bool wasIdle = m_fetching == 0;
    for (int index = 0; index < int(m_terms.size()); ++index)
        if (!m_terms[size_t(index)].busy)
            fetch(index);
    if (wasIdle && m_fetching == 0)
        emit fetched();
}

void TScreensForm::fetch(int index)
{
    Term& term = m_terms[size_t(index)];
    // busy and m_fetching change together here and in fetchDone, so m_fetching counts the busy
    // terminals.
    term.busy = true;
    ++m_fetching;
    m_tiles[size_t(index)]->setFetching();
    const ClientOptions options = m_options;
    const QString address = term.address;
    fetchPool().start([link = m_link, options, address, index] {
        // A window closed before this fetch began asks nothing.
        if (link.cancelled())
            return;
        const TermScreenshot shot = TermScreenshot::take(options, address, 0, link.cancelFlag());
        const QDateTime taken = QDateTime::currentDateTime();
        // Decoded here, straight to the tile's size: the window thread only
        // draws.
        QImage thumbnail;
        QSize fullSize;
        // Only a taken picture of a screen that is on gets decoded; otherwise thumbnail stays null
        // and fullSize invalid, and fetchDone sorts the outcome into a tile state.
        if (shot.taken() && !shot.screenOff()) {
            QByteArray jpeg = shot.jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "JPEG");
            fullSize = reader.size();
            if (fullSize.isValid()) {
                // If the thumbnail size were 320x240, a 1920x1080 picture would decode to 320x180;
                // boundedTo keeps a 200x100 picture at 200x100 rather than enlarging it.
                reader.setScaledSize(
                    fullSize.scaled(ScreenTile::thumbnailSize(), Qt::KeepAspectRatio)
                        .boundedTo(fullSize));
                thumbnail = reader.read();
            }
        }
        link.post([index, shot, fullSize, thumbnail, taken](TScreensForm* form) {
            form->fetchDone(index, shot, fullSize, thumbnail, taken);
        });
    });
}

void TScreensForm::fetchDone(int index, const TermScreenshot& shot, QSize fullSize,
                             const QImage& thumbnail, const QDateTime& taken)
{
    m_terms[size_t(index)].busy = false;
    --m_fetching;
    ScreenTile* tile = m_tiles[size_t(index)];
    // Order matters: a screen-off answer wins, then a decoded picture, then a picture that arrived
    // but did not decode, and last a failure with the take's message.
    if (shot.screenOff())
        tile->setScreenOff(shot.screenOffText(), taken);
    else if (shot.taken() && !thumbnail.isNull())
        tile->setPicture(shot.jpeg, fullSize, thumbnail, taken);
    else if (shot.taken())
        tile->setFailed(tr("终端发来的图片无法显示"));
    else
        tile->setFailed(shot.message());
    if (m_fetching == 0)
        emit fetched();
}

QWidget* TScreensForm::showFullSize(int index)
{
    const ScreenTile* tile = m_tiles.at(size_t(index));
    // Nothing opens for a tile without a picture; callers get nullptr.
    if (!tile->hasPicture())
        return nullptr;
    // Parented to the form but flagged as its own window, so it deletes itself when closed and is
    // also deleted with the form.
    auto* view = new QScrollArea(this);
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(QStringLiteral("FullSizeView"));
    view->setWindowTitle(QStringLiteral("%1 - %2").arg(
        tile->id(), tile->taken().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    QPixmap picture;
    picture.loadFromData(tile->jpeg(), "JPEG");
    auto* label = new QLabel;
    label->setPixmap(picture);
    view->setWidget(label);
    // A 1920x1080 picture opens at 1604x904 and scrolls; an 800x600 one opens at 804x604.
    view->resize(picture.size().boundedTo(QSize(1600, 900)) + QSize(4, 4));
    view->show();
    return view;
}

bool TScreensForm::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport's own size, once the scroll area has laid itself out.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutTiles();
    return QWidget::eventFilter(watched, event);
}

void TScreensForm::layoutTiles()
{
    if (m_tiles.empty())
        return;
    const int gap = qMax(0, m_gridLayout->spacing());
    const QMargins margins = m_gridLayout->contentsMargins();
    // Counted as if the scroll bar were there, so that its coming and going
    // does not change the columns back and forth.
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const int room = m_scroll->viewport()->width() -
                     (bar->isVisible() ? 0 : bar->sizeHint().width()) - margins.left() -
                     margins.right();
    // n tiles fit when n*w + (n-1)*gap <= room, so n = (room+gap)/(w+gap): with room 965, gap 6
    // and tile width 340, 971/346 gives 2 columns; a very narrow window still gets one.
    const int columns = qMax(1, (room + gap) / (m_tiles.front()->sizeHint().width() + gap));
    // m_columns starts at 0, so the first resize always lays the tiles out; later ones do so only
    // when the count changes.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (ScreenTile* tile : m_tiles)
        m_gridLayout->removeWidget(tile);
    for (int index = 0; index < int(m_tiles.size()); ++index)
        m_gridLayout->addWidget(m_tiles[size_t(index)], index / columns, index % columns);
}

} // namespace quorvel
