// Balloons through the notification service, against a stand-in service on a private session bus
// (the test runs under dbus-run-session): what Notify is sent, replacing and closing our own
// notification, and which clicks count. Nothing waits for a time: the test waits for what it sent to
// arrive (settle()).
#include "DesktopNotifications.h"
#include "QtTrayBackend.h"
#include "TrayBackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

using namespace varzelun::shell;

namespace {

// Used both as the bus name and as the interface name of the signals sent.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// Notify fills this by position, so the fields must keep the order used there. The application
// name is not recorded.
struct Notified {
    uint replacesId;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout;
};

} // namespace

// Receives the marker signal that settle() sends behind everything else.
class MarkerProbe : public QObject {
    Q_OBJECT

public slots:
    void marker() { emit arrived(); }

signals:
    void arrived();
};

// The notification service, on a connection of its own.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Notified> notified;
    QList<uint> closed;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
    uint nextId = 7;
    int capabilityRequests = 0;

public slots:
    QStringList GetCapabilities() {
        ++capabilityRequests;
        return capabilities;
    }
    uint Notify(const QString&, uint replacesId, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        notified.append({replacesId, icon, summary, body, actions, hints, timeout});
        return replacesId != 0 ? replacesId : nextId++;
    }
    void CloseNotification(uint id) { closed.append(id); }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

class DesktopNotificationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeNotificationService> m_service;
    std::unique_ptr<QDBusConnection> m_serviceBus;
    MarkerProbe m_probe;

    // Arguments must have the exact D-Bus types, hence uint{7} in the calls. A failed QVERIFY here
    // marks the test as failed but returns only from this helper.
    void emitSignal(const char* name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(Path, Service, QString::fromLatin1(name));
        signal.setArguments(arguments);
        QVERIFY(m_serviceBus->send(signal));
    }

    // Returns once the program's side of the bus has handled everything the service sent before: the
    // bus keeps one sender's messages in order, and the program's connection hands the signals and
    // replies it receives to this thread in that order, so they are handled when the marker sent
    // behind them arrives.
    void settle() {
        QSignalSpy arrived(&m_probe, &MarkerProbe::arrived);
        emitSignal("Marker", {});
        QVERIFY(arrived.wait(60000));
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus: run under dbus-run-session");
    }

    void init() {
        m_service = std::make_unique<FakeNotificationService>();
        m_serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service")));
        QVERIFY(m_serviceBus->registerObject(Path, m_service.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(m_serviceBus->registerService(Service));
        // Asked for before the bus is called below, so the bus has the subscription by then.
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), Path, Service, QStringLiteral("Marker"), &m_probe,
                                                      SLOT(marker())));
        QTRY_VERIFY(DesktopNotifications::serviceRegistered());
    }

    void cleanup() {
        QDBusConnection::sessionBus().disconnect(QString(), Path, Service, QStringLiteral("Marker"), &m_probe,
                                                 SLOT(marker()));
        m_serviceBus->unregisterService(Service);
        m_serviceBus->unregisterObject(Path);
        m_serviceBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        m_service.reset();
    }

    void balloonsReplaceAndCloseOurNotification() {
        DesktopNotifications notifications;
        QSignalSpy clicks(&notifications, &DesktopNotifications::clicked);
        notifications.show(QStringLiteral("title"), QStringLiteral("<b>x</b>"), BalloonIcon::Information, 10000);
        QTRY_COMPARE(m_service->notified.size(), 1);
        const Notified& first = m_service->notified[0];
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("title"));
        QCOMPARE(first.body, QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
        QCOMPARE(first.icon, QStringLiteral("dialog-information"));
        QVERIFY(first.actions.contains(QStringLiteral("default")));
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).toInt(), 1);
        QCOMPARE(first.timeout, 10000);
        QTRY_COMPARE(notifications.currentId(), 7u);

        // A newer balloon, asked for at once twice: the last one replaces ours.
        notifications.show(QStringLiteral("t2"), QStringLiteral("second"), BalloonIcon::None, 5000);
        notifications.show(QStringLiteral("t3"), QStringLiteral("third"), BalloonIcon::None, 5000);
        QTRY_COMPARE(m_service->notified.size(), 3);
        QCOMPARE(m_service->notified[1].replacesId, 7u);
        QCOMPARE(m_service->notified[2].replacesId, 7u);
        QCOMPARE(m_service->notified[2].body, QStringLiteral("third"));
        QCOMPARE(m_service->notified[2].icon, QString());

        // Clicks on other programs' notifications do not count.
        emitSignal("ActionInvoked", {uint{99}, QStringLiteral("default")});
        settle();
        QCOMPARE(clicks.count(), 0);
        emitSignal("ActionInvoked", {uint{7}, QStringLiteral("default")});
        settle();
        QCOMPARE(clicks.count(), 1);

        notifications.hide();
        QTRY_COMPARE(m_service->closed, QList<uint>{7u});
        QCOMPARE(notifications.currentId(), 0u);
        emitSignal("ActionInvoked", {uint{7}, QStringLiteral("default")});
        settle();
        QCOMPARE(clicks.count(), 1);
    }

    void hidingBeforeTheServiceAnsweredClosesTheAnsweredOne() {
        DesktopNotifications notifications;
        notifications.show(QStringLiteral("title"), QStringLiteral("text"), BalloonIcon::None, 10000);
        // The id is not known yet, since no events have run. The hide has to be remembered and
        // carried out when the answer brings 7.
        notifications.hide();
        QTRY_COMPARE(m_service->closed, QList<uint>{7u});
    }

    void plainBodiesForServicesWithoutMarkup() {
        m_service->capabilities = {QStringLiteral("body")};
        DesktopNotifications notifications;
        QTRY_COMPARE(m_service->capabilityRequests, 1);
        settle(); // the capabilities arrive
        notifications.show(QStringLiteral("title"), QStringLiteral("a < b"), BalloonIcon::None, 10000);
        QTRY_COMPARE(m_service->notified.size(), 1);
        QCOMPARE(m_service->notified[0].body, QStringLiteral("a < b"));
    }

    // The tray's balloons go to the service; a click on ours is a balloon click.
    void theTrayUsesTheServiceWhenThereIsOne() {
        QtTrayBackend tray;
        QSignalSpy clicks(&tray, &TrayBackend::balloonClicked);
        tray.showBalloon(QStringLiteral("title"), QStringLiteral("first\rsecond"), BalloonIcon::Information, 10000);
        QTRY_COMPARE(m_service->notified.size(), 1);
        QCOMPARE(m_service->notified[0].body, QStringLiteral("first\nsecond"));
        settle(); // the id of our notification arrives
        emitSignal("ActionInvoked", {uint{7}, QStringLiteral("default")});
        QTRY_COMPARE(clicks.count(), 1);
        tray.hideBalloon();
        QTRY_COMPARE(m_service->closed, QList<uint>{7u});
    }

    // A service that starts after the program (a desktop that starts its notification daemon late,
    // or one started by hand) is used from then on; one that goes away leaves Qt's own balloon.
    void theTrayUsesAServiceThatAppearsLater() {
        QVERIFY(m_serviceBus->unregisterService(Service));
        QTRY_VERIFY(!DesktopNotifications::serviceRegistered());
        QtTrayBackend tray;
        QVERIFY(!tray.usesNotificationService());
        QVERIFY(m_serviceBus->registerService(Service));
        QTRY_VERIFY(tray.usesNotificationService());
        tray.showBalloon(QStringLiteral("title"), QStringLiteral("text"), BalloonIcon::Information, 10000);
        QTRY_COMPARE(m_service->notified.size(), 1);
        QVERIFY(m_serviceBus->unregisterService(Service));
        QTRY_VERIFY(!tray.usesNotificationService());
    }
};

QTEST_MAIN(DesktopNotificationsTest)
#include "DesktopNotificationsTest.moc"
