#pragma once

#include "model/windowrec.h"

#include <QFrame>

namespace quorvel {

// The settings frame of one play mode, shown by the window properties dialog
// below its play-mode list. A frame shows and stores the fields of a
// WINDOW_REC that its mode uses, and nothing else.
class TMyFrame : public QFrame {
    Q_OBJECT
public:
    // Every frame is at least this size; it grows when its texts need more
    // room (the English ones).
    static constexpr int FrameWidth = 487;
    static constexpr int FrameHeight = 302;

    explicit TMyFrame(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

    // Shows the stored settings of `rec`; nothing without a record. Called
    // only for the mode the record already has.
    virtual void LoadFrom(const WINDOW_REC* rec);
    // Writes the fields of this mode into `rec`; nothing without a record.
    // A frame that stores sources replaces the whole list. Throws
    // ConvertError when a font spec shown in the frame cannot be parsed.
    virtual void SaveTo(WINDOW_REC* rec);
    // False keeps the properties dialog open, without a message.
    virtual bool InputComplete();
};

} // namespace quorvel
