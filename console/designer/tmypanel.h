#pragma once

#include "model/windowrec.h"

#include <QFrame>

class QLabel;

namespace quorvel {

// One panel of a template's layout: it shows play window ShowId (with its
// settings once they are set), or, with ShowId 0, holds other panels. The
// panel owns its settings record.
class TMyPanel : public QFrame {
    Q_OBJECT
public:
    // The size a new panel starts with before its alignment takes over.
    static constexpr int InitialWidth = 185;
    static constexpr int InitialHeight = 41;

    explicit TMyPanel(QWidget* parent);
    ~TMyPanel() override;

    bool selected() const { return m_selected; }
    // The highlight colour when selected, the button face otherwise.
    void setSelected(bool selected);

    int ShowId() const { return m_showId; }
    // Also refreshes the number label, so setting the same value again shows
    // a changed mode.
    void setShowId(int showId);

    WINDOW_REC* WindowRec() const { return m_windowRec.get(); }
    void setWindowRec(WindowRecPtr rec);
    WindowRecPtr takeWindowRec();

    // The panel's rectangle on the template's screen: its position summed
    // over the panels that contain it.
    // In the template's pixels, whatever the zoom it is shown at.
    int AbsLeft() const;
    int AbsTop() const;
    int AbsRight() const;
    int AbsBottom() const;
    WindowRect absRect() const { return {AbsLeft(), AbsTop(), AbsRight(), AbsBottom()}; }

    QLabel* numberLabel() const { return m_label; }

signals:
    // Any mouse button went down on the panel.
    void pressed(TMyPanel* panel);
    // The left button was double-clicked on the panel.
    void doubleClicked(TMyPanel* panel);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyColour();

    QLabel* m_label = nullptr;
    WindowRecPtr m_windowRec;
    int m_showId = 0;
    bool m_selected = false;
};

} // namespace quorvel
