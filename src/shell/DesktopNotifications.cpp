/*
 * Shows, replaces and closes a single desktop notification with D-Bus calls that do not wait for
 * their answers. show() sends at once unless a Notify is unanswered; then it, like hide(), leaves
 * its wish in m_queued, and replied() stores the new id and carries the wish out. m_id ties the
 * calls together: it names the notification to replace or close and picks out our own signals, and
 * 0 means there is none.
 */
#include "DesktopNotifications.h"

#include "TrayBackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace varzelun::shell {

const QString DesktopNotifications::ServiceName = QStringLiteral("org.freedesktop.Notifications");

namespace {

// Copies ServiceName while this file's statics are initialised in order, so that definition has to
// stay above.
const QString Service = DesktopNotifications::ServiceName;
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
constexpr unsigned char NormalUrgency = 1;

QString iconName(BalloonIcon icon) {
    switch (icon) {
    case BalloonIcon::Information:
        return QStringLiteral("dialog-information");
    case BalloonIcon::Warning:
        return QStringLiteral("dialog-warning");
    case BalloonIcon::Error:
        return QStringLiteral("dialog-error");
    case BalloonIcon::None:
        break;
    }
    return {};
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        QDBusPendingReply<QStringList> reply = *call;
        // After a failed call m_markup keeps its starting value, true, so texts go on being
        // escaped.
        if (reply.isValid())
            m_markup = reply.value().contains(QStringLiteral("body-markup"));
        call->deleteLater();
    });
}

bool DesktopNotifications::serviceRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    return bus.interface()->isServiceRegistered(Service).value();
}

QString DesktopNotifications::body(const QString& text, bool markup) {
    return markup ? text.toHtmlEscaped() : text;
}

void DesktopNotifications::show(const QString& title, const QString& text, BalloonIcon icon, int timeoutMs) {
    Request request{title, text, iconName(icon), timeoutMs};
    if (m_inFlight) {
        // Only the latest wish is kept: with A unanswered, showing B and then C sends just C,
        // carrying the id answered for A.
        m_queued = std::optional<Request>(request);
        return;
    }
    send(request);
}

void DesktopNotifications::hide() {
    if (m_inFlight) {
        // An outer value holding an empty inner one means close; std::nullopt here would empty the
        // outer one, and replied() would close nothing.
        m_queued = std::optional<Request>();
        return;
    }
    closeCurrent();
}

void DesktopNotifications::send(const Request& request) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The service expects a byte, which is what Qt sends for an unsigned char; an int would go out
    // as another type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(NormalUrgency));
    // An id of 0 asks for a new notification, another id replaces that one. The actions are a flat
    // list of key and label pairs.
    call << QStringLiteral("Varzelun") << uint{m_id} << request.icon << request.title << body(request.text, m_markup)
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints << request.timeoutMs;
    m_inFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifications::replied);
}

void DesktopNotifications::replied(QDBusPendingCallWatcher* watcher) {
    QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    m_inFlight = false;
    // A failed call leaves no notification of ours; the next one starts afresh.
    m_id = reply.isValid() ? reply.value() : 0;
    if (!m_queued)
        return;
    const std::optional<Request> next = *m_queued;
    // Emptied before the wish is carried out, or the next answer would carry it out again.
    m_queued.reset();
    if (next)
        send(*next);
    else
        closeCurrent();
}

void DesktopNotifications::closeCurrent() {
    if (m_id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << uint{m_id};
    QDBusConnection::sessionBus().asyncCall(call);
    // Forgotten without waiting for an answer, so the next show() opens a new notification and
    // late signals for the old id are ignored.
    m_id = 0;
}

void DesktopNotifications::actionInvoked(uint id, const QString&) {
    if (id != 0 && id == m_id)
        emit clicked();
}

void DesktopNotifications::notificationClosed(uint id, uint) {
    if (id == m_id)
        m_id = 0;
}

} // namespace varzelun::shell
