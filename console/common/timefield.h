#pragma once

#include <QTimeEdit>

namespace quorvel
{

// A time field that takes a time typed over it. A plain QTimeEdit accepts
// digits only into a section that has room for them: with the whole text
// selected, or the cursor behind a full "HH:mm", typing "12:00" leaves the
// old time standing. Here a digit typed over more than one section, or at the
// end of a complete time, starts again at the first section, and a digit
// typed into a full section replaces it, so "12:00" and "1200" give 12:00
// wherever the cursor was.
class TimeField : public QTimeEdit
{
    Q_OBJECT
public:
    explicit TimeField(QTime time, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quorvel
