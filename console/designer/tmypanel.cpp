/*
 * Each panel shows its play window's number in a bold label in its corner and takes the highlight
 * colours while selected. Its own AlignLayout places the panels and splitters it holds. Its
 * absolute rectangle is summed up through the panels that contain it, in logical geometry. Presses
 * and left double-clicks go out as signals and stop at the panel, so no containing panel sees
 * them.
 */
#include "console/designer/tmypanel.h"

#include "console/designer/alignlayout.h"

#include <QLabel>
#include <QMouseEvent>

namespace quorvel {

TMyPanel::TMyPanel(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    resize(InitialWidth, InitialHeight);
    // Child panels and splitters are placed by this layout, and the Abs methods read their
    // positions back through AlignLayout::logicalGeometry.
    new AlignLayout(this);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("NumberLabel"));
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    // The label stays empty until setShowId gives it a number.
    m_label->move(2, 2);
    // Clicks on the number belong to the panel.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyColour();
}

TMyPanel::~TMyPanel() { FreeWindowRec(m_windowRec); }

void TMyPanel::setSelected(bool selected)
{
    m_selected = selected;
    applyColour();
}

void TMyPanel::applyColour()
{
    QPalette colours = palette();
    const QColor fill = m_selected ? colours.color(QPalette::Active, QPalette::Highlight)
                                   : colours.color(QPalette::Active, QPalette::Button);
    colours.setColor(QPalette::Window, fill);
    colours.setColor(QPalette::WindowText,
                     m_selected ? colours.color(QPalette::Active, QPalette::HighlightedText)
                                : colours.color(QPalette::Active, QPalette::ButtonText));
    setPalette(colours);
    // The label gets the same palette, so the number's colour changes with the fill.
    m_label->setPalette(colours);
}

void TMyPanel::setShowId(int showId)
{
    m_showId = showId;
    QString text;
    // A panel that holds other panels (ShowId 0) shows no number; a play window shows "窗口3", for
    // example, followed by its mode's name in brackets once it has settings.
    if (showId != 0) {
        text = tr("窗口%1").arg(showId);
        if (m_windowRec)
            text += QStringLiteral("[%1]").arg(playModeDisplayName(m_windowRec->Mode));
    }
    m_label->setText(text);
    // The label is placed by hand and not by a layout, so it must be resized to its new text.
    m_label->adjustSize();
}

void TMyPanel::setWindowRec(WindowRecPtr rec)
{
    // The record held before is freed first, so the panel keeps only the one it was given.
    FreeWindowRec(m_windowRec);
    m_windowRec = std::move(rec);
}

WindowRecPtr TMyPanel::takeWindowRec() { return std::move(m_windowRec); }

int TMyPanel::AbsLeft() const
{
    // Sums the logical x up to the first parent that is not a panel: a panel at 10 inside one at
    // 300 gives 310.
    int left = AlignLayout::logicalGeometry(this).x();
    for (auto* up = qobject_cast<const TMyPanel*>(parentWidget()); up;
         up = qobject_cast<const TMyPanel*>(up->parentWidget()))
        left += AlignLayout::logicalGeometry(up).x();
    return left;
}

int TMyPanel::AbsTop() const
{
    int top = AlignLayout::logicalGeometry(this).y();
    for (auto* up = qobject_cast<const TMyPanel*>(parentWidget()); up;
         up = qobject_cast<const TMyPanel*>(up->parentWidget()))
        top += AlignLayout::logicalGeometry(up).y();
    return top;
}

int TMyPanel::AbsRight() const { return AbsLeft() + AlignLayout::logicalGeometry(this).width(); }

int TMyPanel::AbsBottom() const { return AbsTop() + AlignLayout::logicalGeometry(this).height(); }

void TMyPanel::mousePressEvent(QMouseEvent* event)
{
    emit pressed(this);
    // The containing panels must not take the selection back.
    event->accept();
}

void TMyPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the left button emits, but every double-click is accepted so that no containing panel
    // sees it.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(this);
    event->accept();
}

} // namespace quorvel
