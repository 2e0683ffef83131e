/*
 * Helpers that give a widget the look of a preview form: window flags and a black palette, a fixed
 * size and place taken from a WindowRect, and a white message label in a vertical layout without
 * margins.
 */
#include "playback/web/previewform.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel
{

void setUpPreviewForm(QWidget* form, const QString& caption, bool alwaysOnTop)
{
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                            Qt::CustomizeWindowHint;
    if (alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    form->setWindowFlags(flags);
    form->setWindowTitle(caption);
    // The form deletes itself when it is closed, so a plain pointer to it must not be used after
    // that.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setAutoFillBackground(true);
    QPalette black = form->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    form->setPalette(black);
}

void placePreviewForm(QWidget* form, const WindowRect& rect)
{
    // qMax keeps a zero or negative width or height at one pixel.
    form->setFixedSize(qMax(1, rect.width()), qMax(1, rect.height()));
    form->move(rect.Left, rect.Top); // a top-level's move() places its frame
}

QLabel* addMessageLabel(QWidget* form)
{
    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    // A layout the form already has is reused; only a form without one gets a new layout without
    // margins.
    if (!form->layout()) {
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    form->layout()->addWidget(label);
    return label;
}

} // namespace quorvel
