// The tray of the real desktop: Qt's QSystemTrayIcon for the icon, tooltip and menu; balloons through
// the session's notification service when there is one (DesktopNotifications), through Qt's own
// balloon otherwise (an XEmbed tray without a notification service). The service's name is watched on
// the bus, so one that starts after the program (or again after it ended) is used from then on.
//
// A tray host that starts after the program (autostart before the panel) is looked for again a few
// times during the first half minute.
#pragma once

#include "TrayBackend.h"

#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QTimer>

namespace varzelun::shell {

class DesktopNotifications;

class QtTrayBackend final : public TrayBackend {
    Q_OBJECT

public:
    explicit QtTrayBackend(QObject* parent = nullptr);

    bool available() const override;
    bool activatesOnSingleClick() const override { return m_statusNotifier; }
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void show() override;
    void showBalloon(const QString& title, const QString& text, BalloonIcon icon, int timeoutMs) override;
    void hideBalloon() override;

    // Whether balloons go to the notification service.
    bool usesNotificationService() const { return m_notifications != nullptr; }

private:
    void retry();
    void useNotificationService(bool present);

    QSystemTrayIcon m_icon;
    QDBusServiceWatcher m_serviceWatcher;
    DesktopNotifications* m_notifications = nullptr;
    bool m_statusNotifier = false;
    QTimer m_retry;
    int m_retriesLeft = 0;
};

} // namespace varzelun::shell
