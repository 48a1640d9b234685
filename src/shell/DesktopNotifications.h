// Balloons through the session's notification service (org.freedesktop.Notifications over D-Bus):
// normal urgency, so the desktop shows a banner; the time-out; a default action, so a click on the
// notification reaches us; a newer balloon replaces the one shown, and hide() closes it.
//
// Only a click that carries the id of our own notification counts: the service broadcasts every
// program's clicks on the bus. Calls are asynchronous, so a slow service never freezes the window; a
// request made while the service has not answered the previous one waits for that answer, so that
// it can replace or close the notification the answer names.
#pragma once

#include "window/Tray.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QDBusPendingCallWatcher;

namespace varzelun::shell {

using window::BalloonIcon;

class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    // The service's name on the bus.
    static const QString ServiceName;
    // True when the session bus has a notification service.
    static bool serviceRegistered();

    void show(const QString& title, const QString& text, BalloonIcon icon, int timeoutMs);
    void hide();
    std::uint32_t currentId() const { return m_id; }

    // The body as the service gets it: escaped when the service reads markup.
    static QString body(const QString& text, bool markup);

signals:
    void clicked();

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Request {
        QString title;
        QString text;
        QString icon;
        int timeoutMs = 0;
    };
    void send(const Request& request);
    void closeCurrent();
    void replied(QDBusPendingCallWatcher* watcher);

    std::uint32_t m_id = 0;
    bool m_inFlight = false;
    bool m_markup = true; // until the service says otherwise
    // What to do once the pending answer is in: show this, or (empty) close.
    std::optional<std::optional<Request>> m_queued;
};

} // namespace varzelun::shell
