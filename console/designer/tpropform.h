#pragma once

#include "model/windowrec.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QFrame;
class QLineEdit;

namespace quorvel {

class TMyFrame;

// The window properties dialog ("播放窗口属性设置") of one play window: its
// size, its play mode and the settings frame of that mode.
//
// The template window calls it with the panel's record (empty for a window
// without settings) and the panel's rectangle on the template's screen
// (AbsLeft, AbsTop, AbsRight, AbsBottom), whose width and height it shows:
//
//     TPropForm dialog(panel->WindowRec, WindowRect{...}, this);
//     if (dialog.exec() == QDialog::Accepted) { ... Modified, label ... }
//
// Nothing is written before OK. On OK the panel gets a record when it had
// none; the fields no mode keeps are reset (Effect, RandomEffect, Speed,
// margins, BgColor, Loop; Font and Sources stay), Rect and Mode are set and
// the frame writes its fields. The label's mode name is
// playModeDisplayName(rec->Mode).
class TPropForm : public QDialog {
    Q_OBJECT
public:
    TPropForm(WindowRecPtr& rec, const WindowRect& panelRect, QWidget* parent = nullptr);
    ~TPropForm() override;

    TMyFrame* modeFrame() const { return ModeFrame; }

    // The settings frame of `mode`, with its initial values.
    static TMyFrame* CreateModeFrame(PlayMode mode, QWidget* parent);

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shows `rec` (or a window without settings): selects its mode and shows
    // that mode's frame filled from it.
    void SetWindowRec(const WINDOW_REC* rec);
    void cbbPlayModeChange();
    // The settings the record will have after OK, or std::nullopt (with the
    // reason reported) when the frame's input cannot be stored.
    std::optional<WINDOW_REC> preparedRecord();

    WindowRecPtr& m_panelRec;
    WindowRect m_panelRect;
    const WINDOW_REC* EditedRec = nullptr;
    PlayMode OrigMode = pmText;
    TMyFrame* ModeFrame = nullptr;

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QComboBox* cbbPlayMode;
    QFrame* Panel1;
};

} // namespace quorvel
