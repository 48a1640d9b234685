#include "QtTrayBackend.h"

#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTextDocument>

namespace varzelun::shell {

namespace {

// Seconds after start at which a missing tray is looked for again: 1, 2, 4, 8, 15 and 30.
constexpr int RetryCount = 6;
constexpr int RetryDelaysMs[RetryCount] = {1000, 1000, 2000, 4000, 7000, 15000};

bool statusNotifierWatcherPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() != nullptr &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

// Balloons and tooltips are one text with line feeds; the line break of the balloon texts is a CR.
QString lineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

QtTrayBackend::QtTrayBackend(QObject* parent) : TrayBackend(parent) {
    // Qt takes the D-Bus tray (StatusNotifierItem) when a watcher is on the session bus, and decides
    // so once per process; we ask the same question to know how the host reports clicks.
    m_statusNotifier = statusNotifierWatcherPresent();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_serviceWatcher.setConnection(bus);
        m_serviceWatcher.addWatchedService(DesktopNotifications::ServiceName);
        m_serviceWatcher.setWatchMode(QDBusServiceWatcher::WatchForRegistration |
                                      QDBusServiceWatcher::WatchForUnregistration);
        connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { useNotificationService(true); });
        connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { useNotificationService(false); });
    }
    useNotificationService(DesktopNotifications::serviceRegistered());
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
        else if (reason == QSystemTrayIcon::DoubleClick)
            emit doubleClicked();
    });
    connect(&m_icon, &QSystemTrayIcon::messageClicked, this, &TrayBackend::balloonClicked);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &QtTrayBackend::retry);
}

void QtTrayBackend::useNotificationService(bool present) {
    if (present == (m_notifications != nullptr))
        return;
    if (!present) {
        delete m_notifications;
        m_notifications = nullptr;
        return;
    }
    m_notifications = new DesktopNotifications(this);
    connect(m_notifications, &DesktopNotifications::clicked, this, &TrayBackend::balloonClicked);
}

bool QtTrayBackend::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable() && m_icon.isVisible();
}

void QtTrayBackend::setIcon(const QIcon& icon) {
    m_icon.setIcon(icon);
}

void QtTrayBackend::setToolTip(const QString& text) {
    // The D-Bus hosts read the tooltip as markup; Qt's own tooltip takes a text that looks like markup
    // as markup too, so such a text goes to it as escaped rich text.
    if (m_statusNotifier)
        m_icon.setToolTip(text.toHtmlEscaped());
    else if (Qt::mightBeRichText(text))
        m_icon.setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
    else
        m_icon.setToolTip(text);
}

void QtTrayBackend::setMenu(QMenu* menu) {
    m_icon.setContextMenu(menu);
}

void QtTrayBackend::show() {
    m_icon.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_retriesLeft = RetryCount;
        m_retry.start(RetryDelaysMs[0]);
    }
}

void QtTrayBackend::retry() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Showing again makes Qt embed the icon in the host that has appeared.
        m_icon.hide();
        m_icon.show();
        return;
    }
    if (--m_retriesLeft > 0)
        m_retry.start(RetryDelaysMs[RetryCount - m_retriesLeft]);
}

void QtTrayBackend::showBalloon(const QString& title, const QString& text, BalloonIcon icon, int timeoutMs) {
    if (m_notifications) {
        m_notifications->show(title, lineBreaks(text), icon, timeoutMs);
        return;
    }
    m_icon.showMessage(title, lineBreaks(text), static_cast<QSystemTrayIcon::MessageIcon>(icon), timeoutMs);
}

void QtTrayBackend::hideBalloon() {
    if (m_notifications) {
        m_notifications->hide();
        return;
    }
    // Qt's balloon goes away when a message with neither title nor text is shown.
    m_icon.showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
}

} // namespace varzelun::shell
