/*
 * Redirects a typed digit before QTimeEdit sees it by selecting the section it should overwrite;
 * every other key passes straight through.
 */
#include "console/common/timefield.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace quorvel
{

TimeField::TimeField(QTime time, QWidget* parent) : QTimeEdit(time, parent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
}

void TimeField::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (typed.size() == 1 && typed.at(0).isDigit()) {
        const QLineEdit* edit = lineEdit();
        const QString section = sectionText(currentSection());
        const bool full = section.size() >= 2;
        // A selection that is exactly the current section is left alone; any other selection, such
        // as the whole of "09:30", restarts at the first section.
        if (edit->hasSelectedText()) {
            if (edit->selectedText() != section)
                setSelectedSection(sectionAt(0));
        } else if (full && edit->cursorPosition() >= edit->text().size()) {
            setSelectedSection(sectionAt(0));
        } else if (full) {
            setSelectedSection(currentSection());
        }
    }
    QTimeEdit::keyPressEvent(event);
}

} // namespace quorvel
