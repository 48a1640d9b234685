// Where the main window goes on the screen: 350 x 300 outside, frame included, centred, and kept
// there while a window manager is still busy framing it.
#include "TForm1.h"

#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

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

} // namespace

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
