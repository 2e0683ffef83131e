#include "playback/textplayer.h"

#include "core/playwindows.h"
#include "model/sourceitem.h"
#include "playback/playrecorder.h"

#include <QFileInfo>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace quorvel::playback {

TextPlayer::TextPlayer(PlayerContext context, QWidget* parent) : Player(std::move(context), parent)
{
    setObjectName(QStringLiteral("PlaytxtPlayer"));
    Image1 = new PaintArea(QStringLiteral("Image1"), this);
    Image1->setPaintFunction([this](QPainter& painter) { paintFrame(painter); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The scroll counts whole intervals by the clock: a timer that fires a
    // little early would move nothing on that tick.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (m_inStep)
            stepByClock();
        else
            (this->*m_tickHandler)();
    });

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    connect(Timer2, &QTimer::timeout, this, &TextPlayer::Timer2Timer);

    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TextPlayer::PlayNext);
}

void TextPlayer::LoadSettings(const WINDOW_REC& rec)
{
    Rect = rec.Rect;
    Effect = rec.Effect;
    Speed = std::clamp(rec.Speed, 1, 1000);
    HorizMargin = std::clamp(rec.HorizMargin, -MaxTemplateCoordinate, MaxTemplateCoordinate);
    VertMargin = std::clamp(rec.VertMargin, -MaxTemplateCoordinate, MaxTemplateCoordinate);
    Font = rec.Font;
    BgColor = rec.BgColor;
    Sources = rec.Sources;
    Loop = rec.Loop;

    const SourceFiles files = m_context.files;
    const std::shared_ptr<QStringList> pageSources = m_pageSources;
    m_walk = PlaylistWalk(Sources, Loop, [files, pageSources](const QString& item) {
        // The same pages in the same order as rules::textPages, with their
        // origins beside them.
        pageSources->clear();
        if (sourceTagOf(item) == SourceTag::Text) {
            pageSources->append(PlayRecorder::textSource(sourceBody(item)));
            return QStringList{sourceBody(item)};
        }
        QStringList pages;
        for (const QString& path : files.expand(item.mid(3))) {
            if (rules::upperExtension(path) == QLatin1String(".TXT")) {
                pages.append(rules::readTextFile(path));
                pageSources->append(QFileInfo(path).fileName());
            }
        }
        return pages;
    });

    m_tick = 1000 / Speed;
    Timer1->setInterval(m_tick);
    Timer2->setInterval(m_tick * 1000);
    Timer1->stop();
    Timer2->stop();

    resize(std::max(0, Rect.width()), std::max(0, Rect.height()));
    placeDrawingArea();

    m_font = Font.font;
    m_textColor = colorFromValue(Font.color);
    m_background = colorFromValue(BgColor);
    Pitch = QFontMetrics(m_font, Image1).horizontalAdvance(QStringLiteral("gh"));

    switch (Effect) {
    case 0:
        m_tickHandler = &TextPlayer::ScrollLeft;
        break;
    case 1:
        m_tickHandler = &TextPlayer::ScrollUp;
        break;
    default:
        m_tickHandler = &TextPlayer::ShowStatic;
        break;
    }
}

void TextPlayer::resizeEvent(QResizeEvent* event)
{
    Player::resizeEvent(event);
    placeDrawingArea();
}

void TextPlayer::placeDrawingArea()
{
    Image1->setGeometry(HorizMargin, VertMargin, std::max(0, width() - 2 * HorizMargin),
                        std::max(0, height() - 2 * VertMargin));
}

int TextPlayer::wrapWidth() const
{
    const QStyle* s = style();
    const int frame = s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int scrollBar = s->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return Image1->width() - 2 * frame - scrollBar;
}

QStringList TextPlayer::layOutPage(const QString& page, const QFont& font, int width)
{
    QString text = page;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // The blanks a line breaks at belong to no line, as in an edit box.
            while (part.endsWith(u' '))
                part.chop(1);
            lines.append(part);
        }
        layout.endLayout();
    }
    return lines;
}

void TextPlayer::start()
{
    m_inStep = m_context.syncStartMs > 0;
    m_pageStartMs = 0;
    PlayNext();
    if (!m_inStep)
        return;
    // Joined late: the pages gone by are passed over, each for its time. A
    // bound keeps a walk of empty pages from holding the window.
    constexpr int MostPagesPassed = 200000;
    const qint64 now = sinceStartMs();
    for (int i = 0; i < MostPagesPassed && m_pageShown && pageDurationMs() > 0 &&
                    now >= m_pageStartMs + pageDurationMs();
         ++i) {
        m_pageStartMs += pageDurationMs();
        PlayNext();
    }
    stepByClock();
}

qint64 TextPlayer::sinceStartMs() const
{
    return m_context.clock->now().toMSecsSinceEpoch() - m_context.syncStartMs;
}

qint64 TextPlayer::pageDurationMs() const
{
    if (!m_pageShown)
        return 0;
    switch (Effect) {
    case 0:
        return qint64(Image1->width() + LineWidth + 1) * m_tick;
    case 1:
        return qint64(Image1->height() + int(m_lines.size()) * Pitch + 1) * m_tick;
    default:
        return qint64(m_tick) * 1000;
    }
}

void TextPlayer::stepByClock()
{
    if (!m_pageShown)
        return;
    const qint64 into = sinceStartMs() - m_pageStartMs;
    if (into >= pageDurationMs()) {
        Timer1->stop();
        m_pageStartMs += pageDurationMs();
        PlayNext();
        if (m_pageShown)
            stepByClock();
        return;
    }
    const int moved = into < 0 ? 0 : int(into / m_tick);
    const Frame wanted = Effect == 0 || Effect == 2 ? Frame::Line : Frame::Lines;
    const int x = Effect == 0 ? Image1->width() - moved : 0;
    const int y = Effect == 1 ? Image1->height() - moved : 0;
    if (m_frame == wanted && m_frameX == x && m_frameY == y && !m_pageFresh)
        return; // nothing moved since the last tick
    m_pageFresh = false;
    switch (Effect) {
    case 0:
        OffsetX = Image1->width() - moved;
        showFrame(Frame::Line, OffsetX, 0);
        return;
    case 1:
        OffsetY = Image1->height() - moved;
        showFrame(Frame::Lines, 0, OffsetY);
        return;
    case 2:
        showFrame(Frame::Line, 0, 0);
        return;
    default:
        showFrame(Frame::Lines, 0, 0);
        return;
    }
}

void TextPlayer::PlayNext()
{
    m_retry.stop();
    m_pageShown = false;
    emit pageEnded();
    const PlaylistWalk::Next next = m_walk.next();
    switch (next.step) {
    case PlaylistWalk::Step::Entry:
        playPage(next.entry);
        return;
    case PlaylistWalk::Step::Ended:
        return;
    case PlaylistWalk::Step::EmptyPass:
        if (m_context.emptyPassRetryMs >= 0)
            m_retry.start(m_context.emptyPassRetryMs);
        return;
    }
}

void TextPlayer::playPage(const QString& page)
{
    ++m_pagesStarted;
    const QString source = m_pageSources->value(m_walk.entryIndex() - 1);
    emit pageStarted(source);
    m_lines = layOutPage(QStringLiteral("★") + page, m_font, wrapWidth());
    m_lineStatics.clear();

    if (Effect == 0 || Effect == 2) {
        QString joined;
        for (const QString& line : m_lines)
            joined += u' ' + line;
        LineText = joined.trimmed();
        LineWidth = QFontMetrics(m_font, Image1).horizontalAdvance(LineText);
        m_lineStatic = QStaticText(LineText);
        m_lineStatic.setTextFormat(Qt::PlainText);
        m_lineStatic.prepare(QTransform(), m_font);
    } else {
        for (const QString& line : m_lines) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), m_font);
            m_lineStatics.append(text);
        }
    }
    if (Effect == 0 || Effect == 1) {
        OffsetX = Image1->width();
        OffsetY = Image1->height();
    } else {
        OffsetX = 0;
        OffsetY = 0;
    }
    m_pageShown = true;
    m_pageFresh = true;
    Timer1->start();
    LastTick = m_context.clock->tickCount();
}

void TextPlayer::ScrollLeft()
{
    const quint32 now = m_context.clock->tickCount();
    // Whole intervals since the last step; the remainder is dropped.
    OffsetX -= int((now - LastTick) / quint32(m_tick));
    LastTick = now;
    showFrame(Frame::Line, OffsetX, 0);
    if (OffsetX < -LineWidth) {
        Timer1->stop();
        PlayNext();
    }
}

void TextPlayer::ScrollUp()
{
    showFrame(Frame::Lines, 0, OffsetY);
    --OffsetY;
    if (OffsetY < -(int(m_lines.size()) * Pitch)) {
        Timer1->stop();
        PlayNext();
    }
}

void TextPlayer::ShowStatic()
{
    Timer1->stop();
    if (Effect == 2)
        showFrame(Frame::Line, 0, 0);
    else
        showFrame(Frame::Lines, 0, 0);
    Timer2->start();
}

void TextPlayer::Timer2Timer()
{
    Timer2->stop();
    PlayNext();
}

void TextPlayer::showFrame(Frame frame, int x, int y)
{
    m_frame = frame;
    m_frameX = x;
    m_frameY = y;
    Image1->update();
}

void TextPlayer::paintFrame(QPainter& painter)
{
    const QRect area = Image1->rect();
    if (m_frame == Frame::Nothing) {
        painter.fillRect(area, Qt::black);
        return;
    }
    painter.fillRect(area, m_background);
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    switch (m_frame) {
    case Frame::Nothing:
        return;
    case Frame::Line:
        if (m_frameX < area.width() && m_frameX + LineWidth > 0)
            painter.drawStaticText(QPointF(m_frameX, m_frameY), m_lineStatic);
        return;
    case Frame::Lines: {
        // Only lines whose top lies within -Pitch .. the area's height.
        int y = m_frameY;
        for (const QStaticText& line : m_lineStatics) {
            y += Pitch;
            if (y >= -Pitch && y <= area.height())
                painter.drawStaticText(QPointF(0, y), line);
        }
        return;
    }
    }
}

} // namespace quorvel::playback
