// Where the main window goes on the screen: 350 x 300 outside, frame included, centred, and kept
// there while a window manager is still busy framing it; and whether the window system can minimise
// it at all.
#include "TForm1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace varzelun::shell {

namespace {

constexpr int ShownWidth = 350;
constexpr int ShownHeight = 300;
// How long after placing itself the window moves back to its place when something else moved it.
constexpr qint64 SettlingMs = 2000;

// The X events after which the window manager's frame may have changed (X protocol event codes).
namespace x11 {
constexpr unsigned char MapNotify = 19;
constexpr unsigned char ReparentNotify = 21;
constexpr unsigned char ConfigureNotify = 22;
constexpr unsigned char PropertyNotify = 28;
} // namespace x11

// Whether a window manager runs on the X display: it names itself on the root window
// (_NET_SUPPORTING_WM_CHECK, which every EWMH window manager sets).
bool x11WindowManagerRuns() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    constexpr char Name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof Name - 1, Name), nullptr);
    if (atom == nullptr)
        return false;
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    if (check == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (property == nullptr)
        return false;
    const bool set = xcb_get_property_value_length(property) >= 4;
    std::free(property);
    return set;
}

} // namespace

// A minimised window is one the window manager keeps a way back to. X11 without a window manager has
// nobody to minimise it; on Wayland the program cannot show a minimised window again by itself (the
// protocol has no request to un-minimise), so it hides there and shows itself when asked.
bool TForm1::canMinimize() const {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return x11WindowManagerRuns();
    return !platform.startsWith(QLatin1String("wayland"));
}

// The outer size (frame included) is 350 x 300, centred on the screen. A window manager adds its
// frame only after the window is mapped, and when the window keeps its place on the screen Qt learns
// of the frame without telling the widget, whose own idea of its frame then stays stale. So the frame
// is asked of the native window, and the window is placed again whenever it differs from the one it
// was placed with: at a move or resize, and after the X events that come with a new frame (handled
// by Qt first, hence the zero timer).
QMargins TForm1::frameMargins() const {
    const QWindow* native = windowHandle();
    return native != nullptr ? native->frameMargins() : QMargins();
}

void TForm1::checkFrame() {
    if (!m_placedFrame || !isVisible())
        return;
    const QMargins frame = frameMargins();
    if (QSize(frame.left() + frame.right(), frame.top() + frame.bottom()) != *m_placedFrame) {
        placeOnScreen();
        return;
    }
    // A window manager still busy mapping the window may put it back where it first asked to be;
    // for a short while after placing, the window returns to its place (later, only the user moves it).
    if (m_placedClock.isValid() && !m_placedClock.hasExpired(SettlingMs) && geometry().topLeft() != m_placedAt)
        setGeometry(QRect(m_placedAt, size()));
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "xcb_generic_event_t" && m_placedFrame) {
        // The first byte of an X event is its type; the top bit marks an event sent by another client.
        const auto type = static_cast<unsigned char>(*static_cast<const unsigned char*>(message) & 0x7f);
        if (type == x11::MapNotify || type == x11::ReparentNotify || type == x11::ConfigureNotify ||
            type == x11::PropertyNotify)
            QTimer::singleShot(0, this, &TForm1::checkFrame);
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void TForm1::placeOnScreen() {
    const QMargins frame = frameMargins();
    m_placedFrame = QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    setFixedSize(ShownWidth - m_placedFrame->width(), ShownHeight - m_placedFrame->height());
    Panel->setGeometry(rect());
    if (const QScreen* where = screen()) {
        // The geometry of a window is that of its inside: the frame's corner plus the frame's width.
        const QRect area = where->availableGeometry();
        const QPoint corner(area.x() + (area.width() - ShownWidth) / 2, area.y() + (area.height() - ShownHeight) / 2);
        m_placedAt = corner + QPoint(frame.left(), frame.top());
        m_placedClock.start();
        setGeometry(QRect(m_placedAt, size()));
    }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        checkFrame();
    return handled;
}

} // namespace varzelun::shell
