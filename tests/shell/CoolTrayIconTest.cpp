// The tray icon's rules over a recording backend: hint and balloon limits, empty balloons, cycling,
// clicks; the error box text; what the notification service is sent.
#include "ShellFakes.h"

#include "CoolTrayIcon.h"
#include "DesktopNotifications.h"
#include "ErrorGuard.h"
#include "TrayImages.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace varzelun::shell;
using varzelun::shell::testing::FakeTray;
using varzelun::shell::testing::ManualClock;

namespace {

// Member order matters: the icon is built last from the backend and the clock, and destroyed
// first, so the clock outlives it. The raw pointer owns nothing. The unique_ptr handed to the icon
// takes ownership, and tests use the pointer only to read what was recorded and to set up or
// trigger clicks.
struct TrayUnderTest {
    ManualClock clock;
    FakeTray* backend = new FakeTray;
    CoolTrayIcon icon{std::unique_ptr<TrayBackend>(backend), trayImageList(), nullptr, clock};
};

// A count of zero or less gives an empty string. The count is of units, so a unit outside the
// basic plane adds two QChars each time.
QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot it is named after, which then runs once per row. Tests that need a tray build their
// own, so no recorded state passes between them.
class CoolTrayIconTest : public QObject {
    Q_OBJECT

private slots:
    void hintIsCutTo127Characters() {
        TrayUnderTest tray;
        tray.icon.setHint(repeated(QStringLiteral("ي"), 130));
        QCOMPARE(tray.backend->toolTip, repeated(QStringLiteral("ي"), 127));
        // A character outside the basic plane counts once and is never split.
        tray.icon.setHint(repeated(QStringLiteral("a"), 126) + QStringLiteral("😀😀"));
        // The result holds 127 characters but 128 QChars, since the emoji is a surrogate pair. A
        // cut by QChars at 127 would leave half of it.
        QCOMPARE(tray.backend->toolTip, repeated(QStringLiteral("a"), 126) + QStringLiteral("😀"));
    }

    void balloonsAreCutAndTimedInMilliseconds() {
        TrayUnderTest tray;
        tray.icon.showBalloon(repeated(QStringLiteral("t"), 70), repeated(QStringLiteral("م"), 300),
                              BalloonIcon::Information, 10);
        QCOMPARE(tray.backend->balloons.size(), 1);
        // Each t is one QChar, so size() equals the number of characters here: 70 are cut to 63.
        QCOMPARE(tray.backend->balloons[0].title.size(), 63);
        QCOMPARE(tray.backend->balloons[0].text, repeated(QStringLiteral("م"), 255));
        QCOMPARE(tray.backend->balloons[0].icon, BalloonIcon::Information);
        // The timeout is passed in as 10 seconds and reaches the backend as 10 * 1000
        // milliseconds.
        QCOMPARE(tray.backend->balloons[0].timeoutMs, 10000);
    }

    void anEmptyTextShowsNoBalloonAndHidesTheShownOne() {
        TrayUnderTest tray;
        tray.icon.showBalloon(QStringLiteral("title"), QString(), BalloonIcon::None, 10);
        QCOMPARE(tray.backend->balloons.size(), 0);
        // No balloon was shown on this fresh tray, yet the hide request still reaches the backend.
        QCOMPARE(tray.backend->hides, 1);
    }

    void cyclingAlternatesTheImagesTwiceASecond() {
        TrayUnderTest tray;
        tray.icon.setIconIndex(1);
        tray.icon.setCycleIcons(true);
        // Index 1 was set above, so this shows that turning cycling on goes back to image 0 at
        // once.
        QCOMPARE(tray.icon.iconIndex(), 0);
        tray.clock.advance(CoolTrayIcon::CycleInterval - 1);
        QCOMPARE(tray.icon.iconIndex(), 0);
        tray.clock.advance(1);
        QCOMPARE(tray.icon.iconIndex(), 1);
        tray.clock.advance(CoolTrayIcon::CycleInterval);
        QCOMPARE(tray.icon.iconIndex(), 0);
        tray.clock.advance(CoolTrayIcon::CycleInterval);
        QCOMPARE(tray.icon.iconIndex(), 1);
        tray.icon.setCycleIcons(false);
        // Ten periods are an even number of swaps, so a cycle still running would end on image 1
        // again and pass the index check. The count of icon changes catches that case.
        const int changes = tray.backend->iconChanges;
        tray.clock.advance(10 * CoolTrayIcon::CycleInterval);
        QCOMPARE(tray.icon.iconIndex(), 1);
        QCOMPARE(tray.backend->iconChanges, changes);
    }

    // Turning cycling on again shows image 0 at once and starts a whole period.
    void cyclingOnAgainRestartsFromTheFirstImage() {
        TrayUnderTest tray;
        tray.icon.setCycleIcons(true);
        // This stops 300 ms into the second period. Had the old period gone on after the restart,
        // the image would change after CycleInterval - 300, and the check at CycleInterval - 1
        // would fail.
        tray.clock.advance(CoolTrayIcon::CycleInterval + 300);
        QCOMPARE(tray.icon.iconIndex(), 1);
        tray.icon.setCycleIcons(true);
        QCOMPARE(tray.icon.iconIndex(), 0);
        tray.clock.advance(CoolTrayIcon::CycleInterval - 1);
        QCOMPARE(tray.icon.iconIndex(), 0);
        tray.clock.advance(1);
        QCOMPARE(tray.icon.iconIndex(), 1);
    }

    void theTwoImagesDiffer() {
        const QList<QPixmap> images = trayImageList();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images[0].size(), QSize(16, 16));
        // The pixmaps are converted to images because QImage compares by pixel content, while
        // QPixmap has no such comparison.
        QVERIFY(images[0].toImage() != images[1].toImage());
    }

    // Each image, put on a light and on a dark panel, has a good part of its pixels at a contrast of
    // at least 3:1 with the panel (the contrast asked of the parts of a picture that carry meaning).
    void theImagesStandOutOnLightAndDarkPanels_data() {
        QTest::addColumn<int>("image");
        QTest::addColumn<QColor>("panel");
        QTest::newRow("image 0, light panel") << 0 << QColor(0xf0, 0xf0, 0xf0);
        QTest::newRow("image 0, dark panel") << 0 << QColor(0x2b, 0x2b, 0x2b);
        QTest::newRow("image 1, light panel") << 1 << QColor(0xf0, 0xf0, 0xf0);
        QTest::newRow("image 1, dark panel") << 1 << QColor(0x2b, 0x2b, 0x2b);
    }

    void theImagesStandOutOnLightAndDarkPanels() {
        QFETCH(int, image);
        QFETCH(QColor, panel);
        QImage onPanel(16, 16, QImage::Format_RGB32);
        // A new QImage has undefined contents, so it is filled first. Transparent parts of the
        // icon then show the panel colour.
        onPanel.fill(panel);
        // The painter is a temporary that ends with this statement, so drawing is finished before
        // the pixels are read.
        QPainter(&onPanel).drawPixmap(0, 0, trayImageList()[image]);
        // Relative luminance from 0 to 1: each sRGB channel is made linear, then weighted by how
        // bright it looks.
        const auto luminance = [](const QColor& colour) {
            const auto linear = [](double channel) {
                return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
        };
        const double panelLuminance = luminance(panel);
        int standingOut = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const double pixel = luminance(onPanel.pixelColor(x, y));
                // The lighter value goes on top, so the ratio is at least 1. The light panel has a
                // luminance of about 0.871, so a pixel counts at about 0.257 or below. The dark
                // one has about 0.024, so a pixel counts at about 0.173 or above.
                const double contrast =
                    (std::max(pixel, panelLuminance) + 0.05) / (std::min(pixel, panelLuminance) + 0.05);
                standingOut += contrast >= 3.0 ? 1 : 0;
            }
        }
        // Integer division makes the limit 85 pixels. Pixels where the panel shows through have a
        // contrast of 1 and do not count.
        QVERIFY2(standingOut >= 256 / 3, qPrintable(QStringLiteral("%1 of 256 pixels").arg(standingOut)));
    }

    void clicks_data() {
        QTest::addColumn<bool>("singleClickHost");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<int>("dblClicks");
        QTest::newRow("double click") << false << true << 1;
        QTest::newRow("single click on an XEmbed tray") << false << false << 0;
        QTest::newRow("single click on a StatusNotifier host") << true << false << 1;
    }

    void clicks() {
        QFETCH(bool, singleClickHost);
        QFETCH(bool, doubleClick);
        QFETCH(int, dblClicks);
        TrayUnderTest tray;
        tray.backend->singleClick = singleClickHost;
        QMenu menu;
        QAction* show = menu.addAction(QStringLiteral("Show"));
        menu.setDefaultAction(show);
        tray.icon.setPopupMenu(&menu);
        // Both spies must be connected before the click, as they record only later signals.
        QSignalSpy dbl(&tray.icon, &CoolTrayIcon::dblClick);
        QSignalSpy defaultItem(show, &QAction::triggered);
        if (doubleClick)
            tray.backend->doubleClick();
        else
            tray.backend->click();
        QCOMPARE(dbl.count(), dblClicks);
        // The menu's default action is triggered exactly as often as dblClick is emitted, so one
        // column serves both checks.
        QCOMPARE(defaultItem.count(), dblClicks);
    }

    // A full stop is added after a letter, Latin or Persian, and after a slash. The other endings
    // listed stay as they are, and so does an empty message.
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "'abc' is not a valid integer value"
                                << "'abc' is not a valid integer value.";
        QTest::newRow("quote") << "File 'x'"
                               << "File 'x'";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("parenthesis") << "failed (locked)"
                                     << "failed (locked)";
        QTest::newRow("exclamation") << "No!"
                                     << "No!";
        QTest::newRow("blank") << "ends with a blank "
                               << "ends with a blank ";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("Persian") << QString::fromUtf8("خطا") << QString::fromUtf8("خطا.");
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The qualified name is needed because this slot has the same name and would hide the free
        // function.
        QCOMPARE(varzelun::shell::errorBoxText(message), shown);
    }

    void notificationBodiesAreEscapedForMarkupServices() {
        const QString text = QStringLiteral("<b>x</b> & <img src=y>");
        // With true, the markup characters become entities, so tags arrive as plain text. With
        // false, the text comes back unchanged.
        QCOMPARE(DesktopNotifications::body(text, true),
                 QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=y&gt;"));
        QCOMPARE(DesktopNotifications::body(text, false), text);
    }
};

// The generated main creates the application object that QPixmap and QMenu need. The moc file is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(CoolTrayIconTest)
#include "CoolTrayIconTest.moc"
