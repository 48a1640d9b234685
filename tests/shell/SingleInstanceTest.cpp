// One program at a time, on a private session bus (the test runs under dbus-run-session): the first
// instance owns the name, a later one hands its request over on a connection of its own, refused
// requests are answered as failures, and the name is free again when the owner ends.
#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace varzelun::shell;

namespace {

const QString AppId = QStringLiteral("org.example.VarzelunTest");

// A connection to the session bus apart from the default one, as a second process has.
QDBusConnection secondConnection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
    }

    void requestsFromArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<QString>("file");
        const QString program = QStringLiteral("varzelun");
        QTest::newRow("review") << QStringList{program} << false << QString();
        QTest::newRow("cards") << QStringList{program, QStringLiteral("--cards")} << true << QString();
        QTest::newRow("cards on a relative file")
            << QStringList{program, QStringLiteral("--cards"), QStringLiteral("deck.mdb")} << true
            << QDir::current().absoluteFilePath(QStringLiteral("deck.mdb"));
        QTest::newRow("cards on an absolute file")
            << QStringList{program, QStringLiteral("--cards"), QStringLiteral("/srv/decks/a b.mdb")} << true
            << QStringLiteral("/srv/decks/a b.mdb");
    }
    void requestsFromArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, cards);
        QFETCH(QString, file);
        const InstanceRequest request = InstanceRequest::fromArguments(arguments);
        QCOMPARE(request.cards, cards);
        QCOMPARE(request.file, file);
    }

    void aSecondStartHandsItsRequestOver() {
        SingleInstance first(QDBusConnection::sessionBus(), AppId);
        QVERIFY(first.claim());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QSignalSpy cards(&first, &SingleInstance::cardsRequested);

        QDBusConnection bus = secondConnection(QStringLiteral("second"));
        {
            SingleInstance second(bus, AppId);
            QVERIFY(!second.claim());
            QVERIFY(second.handOver({}));
            QTRY_COMPARE(shown.size(), 1);
            QVERIFY(second.handOver({true, {}, {}}));
            QTRY_COMPARE(cards.size(), 1);
            QCOMPARE(cards.at(0).at(0).toString(), QString());
            const QString deck = QStringLiteral("/srv/decks/لغات.mdb");
            QVERIFY(second.handOver({true, deck, {}}));
            QTRY_COMPARE(cards.size(), 2);
            QCOMPARE(cards.at(1).at(0).toString(), deck);

            // A file named relative to an unknown folder is refused, not guessed at.
            QVERIFY(!second.handOver({true, QStringLiteral("deck.mdb"), {}}));
            QCoreApplication::processEvents();
            QCOMPARE(cards.size(), 2);
            QCOMPARE(shown.size(), 1);

            // The later start's activation token reaches the owner before the window comes up, where
            // Qt's activation request on Wayland takes it.
            qunsetenv("XDG_ACTIVATION_TOKEN");
            QVERIFY(second.handOver({false, {}, QStringLiteral("token-1")}));
            QTRY_COMPARE(shown.size(), 2);
            QCOMPARE(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-1"));
            qunsetenv("XDG_ACTIVATION_TOKEN");
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    void theNameIsFreeWhenTheOwnerEnds() {
        QDBusConnection bus = secondConnection(QStringLiteral("later"));
        {
            SingleInstance nobody(bus, AppId);
            // No program runs: nothing takes the request, and the caller starts on its own.
            QVERIFY(!nobody.handOver({}));
        }
        {
            SingleInstance first(QDBusConnection::sessionBus(), AppId);
            QVERIFY(first.claim());
        }
        SingleInstance next(bus, AppId);
        QVERIFY(next.claim());
        QDBusConnection::disconnectFromBus(QStringLiteral("later"));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
