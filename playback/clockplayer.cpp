/*
 * Plays a clock window: an analog clock as a Flash clip or a self-drawn dial, a digital clock, or
 * a count-down board. LoadSettings copies the window record into members and must come before
 * StartClock, which resets any earlier run and chooses the mode from Effect. Every frame is drawn
 * by paintFrame through the PaintArea Image1. Timer2 refreshes the text roughly once a second,
 * while m_dialTimer only asks for repaints of the drawn dial. A Flash clip, when one is made,
 * covers Image1 and hides it until the clip is deleted.
 */
#include "playback/clockplayer.h"

#include "model/sourceitem.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <utility>

namespace quorvel::playback {
namespace {

// A function-local static shared by every ClockPlayer. It stays empty, so analog clocks always
// draw their own dial, until setFlashClipFactory stores one.
ClockPlayer::FlashClipFactory& flashClipFactory()
{
    static ClockPlayer::FlashClipFactory factory;
    return factory;
}

// The smooth second hand moves this often.
constexpr int DialStepMs = 50;
// How long after the turn of a second the clock's text is drawn.
constexpr int SecondTurnMarginMs = 10;

} // namespace

void ClockPlayer::setFlashClipFactory(FlashClipFactory factory)
{
    flashClipFactory() = std::move(factory);
}

ClockPlayer::ClockPlayer(PlayerContext context, QWidget* parent) : Player(std::move(context), parent)
{
    setObjectName(QStringLiteral("PlayTimePlayer"));
    Image1 = new PaintArea(QStringLiteral("Image1"), this);
    Image1->setPaintFunction([this](QPainter& painter) { paintFrame(painter); });

    // The 1000 ms interval only matters until the first tick; Timer2Timer restarts the timer with
    // an interval aligned to the clock.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    Timer2->setTimerType(Qt::PreciseTimer);
    connect(Timer2, &QTimer::timeout, this, &ClockPlayer::Timer2Timer);

    // This timer only repaints Image1; paintDial reads the time itself on each repaint.
    m_dialTimer = new QTimer(this);
    m_dialTimer->setInterval(DialStepMs);
    connect(m_dialTimer, &QTimer::timeout, Image1, qOverload<>(&QWidget::update));
}

// Dropping the connection keeps the clip's later destruction from running the handler set in
// StartClock, which would call startDial on an object already past this destructor.
ClockPlayer::~ClockPlayer()
{
    // The clip goes with the other children, after this part of the object.
    if (m_clip)
        disconnect(m_clip, &QObject::destroyed, this, nullptr);
}

void ClockPlayer::LoadSettings(const WINDOW_REC& rec)
{
    Rect = rec.Rect;
    Effect = rec.Effect;
    RandomEffect = rec.RandomEffect;
    Font = rec.Font;
    BgColor = rec.BgColor;
    Sources = rec.Sources;

    m_font = Font.font;
    m_textColor = colorFromValue(Font.color);
    m_background = colorFromValue(BgColor);
    // Negative rectangle sizes become 0.
    resize(std::max(0, Rect.width()), std::max(0, Rect.height()));
    Image1->setGeometry(rect());
}

// Empty when the name does not resolve or is not a regular file; with no items, Sources.value(0)
// yields an empty name.
QString ClockPlayer::analogClipPath() const
{
    // "默认": the repository's own dial clip, whatever the first item names.
    const QString path = RandomEffect ? m_context.files.resolve(QStringLiteral("_clock.swf"))
                                      : m_context.files.resolve(sourceBody(Sources.value(0)));
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void ClockPlayer::startDial()
{
    m_dial = true;
    Image1->show();
    m_dialTimer->start();
    Image1->update();
}

void ClockPlayer::resizeEvent(QResizeEvent* event)
{
    Player::resizeEvent(event);
    Image1->setGeometry(rect());
    if (m_clip)
        m_clip->setGeometry(rect());
}

// Clearing m_started makes paintFrame fill only the plain background on the next repaint.
void ClockPlayer::fail(const QString& message)
{
    m_started = false;
    Image1->update();
    emit failed(message);
}

// StartClock can be called again: the timers stop, the dial flag clears and any earlier clip is
// removed before the new mode is chosen. The clip is disconnected before it is deleted, so its
// destroyed handler does not restart the dial.
bool ClockPlayer::StartClock()
{
    Timer2->stop();
    m_dialTimer->stop();
    m_dial = false;
    if (m_clip) {
        QWidget* clip = std::exchange(m_clip, nullptr);
        disconnect(clip, &QObject::destroyed, this, nullptr);
        delete clip;
        Image1->show();
    }
    m_started = true;
    // The analog clock never fails. Without a clip, a factory or a widget from the factory, it
    // falls back to the drawn dial.
    if (Effect == 0) {
        const QString clip = analogClipPath();
        if (!clip.isEmpty() && flashClipFactory())
            m_clip = flashClipFactory()(clip, this);
        if (m_clip) {
            m_clip->setGeometry(rect());
            m_clip->show();
            Image1->hide();
            // A clip the Flash player gives up on leaves the drawn dial.
            connect(m_clip, &QObject::destroyed, this, [this] {
                m_clip = nullptr;
                startDial();
            });
            return true;
        }
        startDial();
        return true;
    }

    // For Effect 1 the first item is the date-time pattern; for Effect 2 it is the count-down
    // text, which ParseCountdown rewrites into its display form.
    ClockFormat = Sources.value(0);
    if (Effect == 2 && !ParseCountdown())
        return false;
    m_usePicture = false;
    if (RandomEffect) {
        const QString item = Sources.value(1);
        // The first three characters of the second item are skipped before the rest is resolved as
        // the picture's file name.
        const QString path = m_context.files.resolve(item.mid(3));
        QImageReader reader(path);
        m_picture = reader.read();
        if (m_picture.isNull()) {
            fail(tr("无法读取背景图片“%1”：%2")
                     .arg(item.mid(3), path.isEmpty() ? tr("找不到文件") : reader.errorString()));
            return false;
        }
        m_usePicture = true;
    }
    // Timer2 has not fired yet, so m_text may still be empty and this repaint can show only the
    // background or picture.
    Image1->update();
    Timer2->start();
    return true;
}

bool ClockPlayer::ParseCountdown()
{
    // A time-of-day target is placed on the current date of the context clock.
    const QDate today = m_context.clock->now().date();
    const CountdownResult result = playback::ParseCountdown(ClockFormat, today, m_separators);
    m_countdown = result.countdown;
    ClockFormat = m_countdown.ClockFormat;
    CountdownUnit = m_countdown.CountdownUnit;
    CountdownTarget = m_countdown.CountdownTarget;
    if (!result.error.isEmpty()) {
        fail(result.error);
        return false;
    }
    return true;
}

void ClockPlayer::Timer2Timer()
{
    const QDateTime now = m_context.clock->now();
    if (Effect == 1) {
        m_text = FormatDateTime(ClockFormat, now, m_separators);
    } else {
        // On a terminal a daily count-down to a time of day counts to that
        // time of the current day.
        const QDateTime target = m_context.countdownFollowsDay
                                     ? m_countdown.targetOn(now.date())
                                     : CountdownTarget;
        m_text = m_countdown.textAt(now, target);
    }
    Image1->update();
    // Still once a second, but just after the turn of the second, so that a
    // timer drifting against the clock never skips or repeats one.
    Timer2->start(1000 - now.time().msec() + SecondTurnMarginMs);
}

void ClockPlayer::paintFrame(QPainter& painter)
{
    const QRect area = Image1->rect();
    if (!m_started) {
        // Before a successful start, or after a failure, an analog clock shows black and the other
        // clocks show their background colour.
        painter.fillRect(area, Effect == 0 ? QColor(Qt::black) : m_background);
        return;
    }
    if (m_dial) {
        painter.fillRect(area, Qt::black);
        paintDial(painter);
        return;
    }
    painter.fillRect(area, m_background);
    if (m_usePicture)
        painter.drawImage(QPoint(0, 0), m_picture);
    if (m_text.isEmpty())
        return;
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    const QFontMetrics metrics(m_font, Image1);
    const int w = metrics.horizontalAdvance(m_text);
    const int h = metrics.height();
    // Centres the text's advance and line height. Example: a 100-pixel-wide text in a 300-pixel
    // area starts at x = 100. The baseline is then y plus the ascent.
    const int x = (area.width() - w) / 2;
    const int y = (area.height() - h) / 2;
    painter.drawText(QPoint(x, y + metrics.ascent()), m_text);
}

void ClockPlayer::paintDial(QPainter& painter)
{
    const QRect area = Image1->rect();
    const int side = std::min(area.width(), area.height());
    // Below 8 pixels the dial is skipped, leaving the black fill.
    if (side < 8)
        return;
    const QTime time = m_context.clock->now().time();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.center().x() + 0.5, area.center().y() + 0.5);
    // After the translate and scale, the dial is drawn in a 200-unit square around the centre. The
    // face radius of 96 plus its pen of 4 reaches the edge.
    painter.scale(side / 200.0, side / 200.0);

    // The face.
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 4));
    painter.setBrush(QColor(0xf4, 0xf1, 0xe8));
    painter.drawEllipse(QPointF(0, 0), 96, 96);

    // Minute and hour marks.
    for (int i = 0; i < 60; ++i) {
        const bool hour = i % 5 == 0;
        painter.setPen(QPen(QColor(0x20, 0x20, 0x20), hour ? 4 : 1.2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(0, hour ? -76 : -84), QPointF(0, -90));
        // Sixty turns of 6° make 360°, so the hands start from the upright position.
        painter.rotate(6.0);
    }

    // Fractional units make every hand move continuously. Example: at 3:30:00 the hour hand is at
    // 3.5 × 30 = 105°.
    const double seconds = time.second() + time.msec() / 1000.0;
    const double minutes = time.minute() + seconds / 60.0;
    const double hours = (time.hour() % 12) + minutes / 60.0;
    auto hand = [&painter](double degrees, double length, double width, const QColor& colour) {
        painter.save();
        painter.rotate(degrees);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        // Each hand starts 12 units past the centre, giving it a short tail.
        painter.drawLine(QPointF(0, 12), QPointF(0, -length));
        painter.restore();
    };
    hand(hours * 30.0, 50, 7, QColor(0x20, 0x20, 0x20));
    hand(minutes * 6.0, 72, 4.5, QColor(0x20, 0x20, 0x20));
    hand(seconds * 6.0, 82, 1.8, QColor(0xc0, 0x20, 0x20));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc0, 0x20, 0x20));
    painter.drawEllipse(QPointF(0, 0), 4.5, 4.5);
}

} // namespace quorvel::playback
