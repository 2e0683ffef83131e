/*
 * Grabs one key combination on the X root window through a private xcb connection and turns its
 * presses into the activated signal. grab() opens the connection when there is none, finds the key
 * code for the keysym, and grabs it under each Caps Lock/Num Lock combination. A QSocketNotifier
 * on the connection's descriptor then calls readEvents. release() undoes the grabs; it runs before
 * each new grab and in the destructor.
 */
#include "platform/windows/globalkey.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvel {
namespace {

// Lock (Caps Lock) and Mod2 (Num Lock on every common layout): the grab is
// made with each combination of them, so the key works with either on.
constexpr uint16_t LockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                  XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The first key code that types `keysym` in any of its levels.
uint8_t keycodeFor(xcb_connection_t* connection, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    // The mapping of every key code comes in one request; with the usual range 8 to 255 that is
    // 248 codes of keysyms_per_keycode entries each.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, uint8_t(count)), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    uint8_t found = 0;
    // The inner break leaves the levels and !found ends the loop over codes, so the lowest
    // matching key code wins. Since valid key codes start above 0, 0 stays the answer for none.
    for (int code = 0; code < count && !found; ++code)
        for (int level = 0; level < perCode; ++level)
            if (syms[code * perCode + level] == keysym) {
                found = uint8_t(first + code);
                break;
            }
    std::free(reply);
    return found;
}

} // namespace

GlobalKey::GlobalKey(QObject* parent) : QObject(parent) {}

GlobalKey::~GlobalKey()
{
    release();
    // The notifier goes before the connection is closed, so it never watches a descriptor that is
    // already gone.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool GlobalKey::grab(uint16_t modifiers, uint32_t keysym, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Any earlier grab is dropped first, so one object holds at most one combination.
    release();
    if (!m_connection) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return fail(QStringLiteral("no X display"));
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return fail(QStringLiteral("the X display cannot be reached"));
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // screenNumber comes from DISPLAY (":0.1" gives 1); the walk picks that screen's root for
        // the grab.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                       QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &GlobalKey::readEvents);
    }
    const uint8_t keycode = keycodeFor(m_connection, keysym);
    if (!keycode)
        return fail(QStringLiteral("no key types this character"));
    bool refused = false;
    for (const uint16_t locks : LockMasks) {
        // Both grab modes are asynchronous, so the grab never freezes the keyboard or pointer.
        // xcb_request_check flushes and waits for each answer, so a combination that another
        // client holds shows up here as an error.
        xcb_generic_error_t* grabError = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers | locks,
                                               keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        if (grabError) {
            refused = true;
            std::free(grabError);
        }
    }
    // The key code and modifiers are stored before the check so that release() can ungrab
    // whichever of the four grabs succeeded.
    m_keycode = keycode;
    m_modifiers = modifiers;
    if (refused) {
        release();
        return fail(QStringLiteral("another program holds this key"));
    }
    return true;
}

void GlobalKey::release()
{
    if (!m_connection || !m_keycode)
        return;
    for (const uint16_t locks : LockMasks)
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifiers | locks);
    // Ungrab requests are only buffered; the flush sends them now rather than with some later
    // request.
    xcb_flush(m_connection);
    m_keycode = 0;
}

void GlobalKey::readEvents()
{
    bool pressed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The 0x7f mask drops the bit that marks an event sent by another client, so such a key
        // press counts too.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t*>(event)->detail == m_keycode)
            pressed = true;
        std::free(event);
    }
    // A key held down repeats: one activation per batch is enough.
    if (pressed)
        emit activated();
}

} // namespace quorvel
