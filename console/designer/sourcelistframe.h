#pragma once

#include "console/designer/tmyframe.h"

#include <QSize>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace quorvel {

class ColorBox;
class SourceListBox;

// What the source-list frames have in common: a group with the list of
// source items and the buttons to add, edit and remove one, the loop box
// at the bottom left and the speed box at the bottom right.
class SourceListFrame : public TMyFrame {
    Q_OBJECT
public:
    // What becomes of the speed box in a frame.
    enum class SpeedBox {
        Stored,    // shown disabled, kept in Speed
        NotStored, // shown disabled, Speed left as the dialog reset it
        Absent,    // not shown
    };
    // How a frame adds and edits its items with the source entry dialog.
    struct Setup {
        QString groupCaption;
        QString fileFilter; // "description|patterns|…"
        bool urlAllowed = false;
        bool loopEnabled = true;
        SpeedBox speed = SpeedBox::Stored;
        // Videos and pictures: stretched to the window, or kept in
        // proportion on the window's background colour.
        bool aspectChoice = false;
        // Videos and pictures: the tile of a video wall the window shows.
        bool wallChoice = false;
    };

    SourceListFrame(const Setup& setup, QWidget* parent);

    void LoadFrom(const WINDOW_REC* rec) override;
    void SaveTo(WINDOW_REC* rec) override;
    bool InputComplete() override;

    // The size of the window being set, against which a wall's bezel is
    // checked; unknown, the bezel is only checked for being negative.
    void setWindowSize(QSize size);

protected:
    // Add and edit through the source entry dialog: a file, or an address
    // where the frame allows one.
    virtual void Button1Click();
    virtual void Button4Click();
    void Button2Click();

    // Room below the list inside the group, for a frame's own note.
    QVBoxLayout* groupExtras() const { return m_groupExtras; }
    // Room on the bottom row, between the loop box and the speed box.
    QHBoxLayout* bottomExtras() const { return m_bottomExtras; }

    SourceListBox* ListBox1;
    QCheckBox* CheckBox1;

private:
    Setup m_setup;
    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QPushButton* Button4;
    QPushButton* Button2;
    QLabel* Label2;
    QSpinBox* Edit1;
    // With Setup::aspectChoice only: "拉伸填满" (0) or "保持比例" (1), and the
    // background colour of the bars.
    QComboBox* cbbAspect = nullptr;
    ColorBox* BgColorBox = nullptr;
    QPushButton* BgColorButton = nullptr;
    // With Setup::wallChoice only: the checkable group "拼接屏", its five
    // boxes, and a line that says why the values cannot be stored.
    QGroupBox* gbWall = nullptr;
    QSpinBox* edWallColumns = nullptr;
    QSpinBox* edWallRows = nullptr;
    QSpinBox* edWallColumn = nullptr;
    QSpinBox* edWallRow = nullptr;
    QSpinBox* edWallBezel = nullptr;
    QLabel* lblWallProblem = nullptr;
    std::optional<QSize> m_windowSize;

    void makeWallGroup(QVBoxLayout* layout);
    WallTile wallTile() const;
    // Why the wall shown cannot be stored; nothing when it can or is off.
    std::optional<QString> wallProblem() const;
    void showWallProblem();
    QVBoxLayout* m_groupExtras;
    QHBoxLayout* m_bottomExtras;
};

} // namespace quorvel
