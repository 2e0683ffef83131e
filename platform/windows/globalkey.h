#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace quorvel {

// A key combination that reaches this program whichever window has the
// keyboard, players in front included: a passive grab on the X root window,
// on a connection of its own, so Qt's windows never see the key. Caps Lock
// and Num Lock do not matter. Where there is no X display (offscreen,
// headless) grab() fails and nothing else changes.
class GlobalKey : public QObject {
    Q_OBJECT
public:
    // Modifier bits as X names them.
    static constexpr uint16_t Control = 1u << 2; // ControlMask
    static constexpr uint16_t Alt = 1u << 3;     // Mod1Mask

    explicit GlobalKey(QObject* parent = nullptr);
    ~GlobalKey() override;
    GlobalKey(const GlobalKey&) = delete;
    GlobalKey& operator=(const GlobalKey&) = delete;

    // Grabs `modifiers` + the key that types the keysym `keysym` (a Latin-1
    // keysym such as 'q'). False, with the reason, when there is no display
    // or another program holds the combination.
    bool grab(uint16_t modifiers, uint32_t keysym, QString* error = nullptr);
    bool isGrabbed() const { return m_keycode != 0; }

signals:
    void activated();

private:
    void readEvents();
    void release();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_keycode = 0;
    uint16_t m_modifiers = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorvel
