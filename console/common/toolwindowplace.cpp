/*
 * Restores a tool window's rectangle from a profile file, or fits it into the console's MDI area
 * beside a given widget, and attaches a PlaceKeeper that writes the rectangle back on hide or
 * close. PlaceKeeper is parented to the window, so it is destroyed with it. Reading and writing
 * both key on the window's object name, so a window without one is neither restored nor kept.
 */
#include "console/common/toolwindowplace.h"

#include "core/profilefile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QWidget>
#include <optional>

namespace quorvel {
namespace {

const QString PlacesSection = QStringLiteral("WindowPlaces");
constexpr int Gap = 8;

// Reads "x,y,w,h" and yields nothing when the record is not exactly four integers, is under 50
// pixels in either direction, or its top-left corner, moved in by Gap, lies on no screen.
std::optional<QRect> storedPlace(const QString& settingsPath, const QString& key)
{
    const QStringList parts =
        ProfileFile(settingsPath).readString(PlacesSection, key).split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect place(values[0], values[1], values[2], values[3]);
    if (place.width() < 50 || place.height() < 50)
        return std::nullopt;
    // A screen that is gone (a projector unplugged) takes the window with it.
    if (!QGuiApplication::screenAt(place.topLeft() + QPoint(Gap, Gap)))
        return std::nullopt;
    return place;
}

// Writes the window's place when it goes out of sight.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* window, QString settingsPath)
        : QObject(window), m_window(window), m_settingsPath(std::move(settingsPath))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
            save();
        return QObject::eventFilter(watched, event);
    }

private:
    void save()
    {
        // pos() plus size() gives the same x,y,w,h layout that storedPlace reads back.
        const QRect place(m_window->pos(), m_window->size());
        ProfileFile ini(m_settingsPath);
        ini.writeString(PlacesSection, m_window->objectName(),
                        QStringLiteral("%1,%2,%3,%4")
                            .arg(place.x())
                            .arg(place.y())
                            .arg(place.width())
                            .arg(place.height()));
        QString error;
        // A failed save only warns; hiding or closing goes on regardless.
        if (!ini.save(&error))
            qWarning("quorvel: the place of a window cannot be kept in %s: %s",
                     qPrintable(m_settingsPath), qPrintable(error));
    }

    QWidget* m_window;
    QString m_settingsPath;
};

} // namespace

void placeToolWindow(QWidget* window, QWidget* beside, const QString& settingsPath)
{
    if (!window->objectName().isEmpty() && !settingsPath.isEmpty()) {
        if (const auto place = storedPlace(settingsPath, window->objectName())) {
            window->resize(place->size());
            window->move(place->topLeft());
            window->installEventFilter(new PlaceKeeper(window, settingsPath));
            return;
        }
    }
    QWidget* console = beside ? beside->window() : nullptr;
    if (console) {
        // The console's child area: below its menu bar, above its status bar.
        QRect area = console->geometry();
        if (const auto* children = console->findChild<QMdiArea*>())
            area = QRect(children->mapToGlobal(QPoint(0, 0)), children->size());
        // Shrinks the window to the area less a Gap on each side, but never below its minimum
        // size, which wins when the area is smaller.
        QSize size = window->size().boundedTo(area.size() - QSize(2 * Gap, 2 * Gap));
        size = size.expandedTo(window->minimumSize());
        window->resize(size);
        const QRect list(beside->mapToGlobal(QPoint(0, 0)), beside->size());
        // Right of the list when there is room, else at the area's right edge.
        int x = std::min(list.right() + 1 + Gap, area.right() + 1 - Gap - size.width());
        x = std::max(x, area.left() + Gap);
        // The window is first aligned with the list's top, then pulled up so its bottom stays a
        // Gap inside the area, then pushed down again so the top wins when it is taller than the
        // area. For example, with area top 0, bottom 599, height 400 and list top 300: min(300,
        // 600-8-400=192) gives 192.
        int y = std::max(list.top(), area.top() + Gap);
        y = std::min(y, area.bottom() + 1 - Gap - size.height());
        y = std::max(y, area.top() + Gap);
        window->move(x, y);
    }
    // Also reached when there is no console. The window then keeps its current place, but it still
    // gets the filter that saves it.
    if (!window->objectName().isEmpty() && !settingsPath.isEmpty())
        window->installEventFilter(new PlaceKeeper(window, settingsPath));
}

} // namespace quorvel
