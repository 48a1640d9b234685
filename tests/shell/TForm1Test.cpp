// The main window on the offscreen platform, with prompts answered in advance, a recording tray and
// timers on a clock the test moves:
// controls, pages and keyboard, hiding and restoring, the reminder and the message balloon, bound
// controls, connecting and its failures, answering and renumbering against decks written per test.
#include "QtTranslations.h"
#include "ShellFakes.h"

#include "CardWriter.h"
#include "CardsModel.h"
#include "CardsWindow.h"
#include "MemoBox.h"
#include "TForm1.h"

#include "jet/Database.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace varzelun::shell;
using namespace varzelun::shell::testing;

namespace {

// The IDs follow the list (cherry 1, apple 2, banana 3), while the ltimes give the due order apple
// 3, banana 5, cherry 7, so a test can tell the two orders apart. With NumberCart 2 the second
// answer ends a batch. The periods stay at the defaults of Deck: 20 minutes for the reminder and
// 45 for the messages.
Deck threeCards() {
    Deck deck;
    deck.cards = {{"cherry", 7, "گيلاس"}, {"apple", 3, "سيب"}, {"banana", 5, "موز"}};
    deck.bname = "میوه";
    deck.numberCart = "2";
    deck.messages = {"one", "two", "three"};
    return deck;
}

} // namespace

// Each test has a window of its own: init() builds the folder, the fakes, the clock and the
// window, and cleanup() takes them down again. A test acts through the window's slots, its menu
// actions or key and mouse events, then compares the controls, what the fakes recorded and the
// deck file itself.
class TForm1Test : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    // The working directory before the first test. The first file dialog is expected to start
    // there, and cleanup() returns to it, so one test's folder does not become the next one's
    // starting point.
    QString m_startFolder;
    std::unique_ptr<ManualClock> m_clock;
    // FakePrompts writes here through a pointer, so the list has to outlive the window that owns
    // the prompts.
    QList<ShownError> m_errors;
    // Both fakes belong to the window once init() has handed them over; these pointers are good
    // only while m_form lives.
    FakePrompts* m_prompts = nullptr;
    FakeTray* m_tray = nullptr;
    std::unique_ptr<TForm1> m_form;
    // Counts the calls of the terminate callback, which in these tests does nothing else, so the
    // window can still be used after an exit.
    int m_terminations = 0;

    // Writes the deck into the test's own folder, where a second deck of the same name overwrites
    // the first. The file goes away with the folder in cleanup().
    QString deckPath(const char* name, const Deck& deck) {
        const QString path = m_folder->filePath(QString::fromLatin1(name));
        writeDeck(path.toStdString(), deck);
        return path;
    }
    // Connects the window to `path` through the file dialog.
    void connectTo(const QString& path) {
        // The answer must be queued before the click, because the fake dialog takes it from the
        // front of the list and treats an empty list as cancelled. A failure to connect does not
        // stop the test here; it lands in m_errors, which the caller checks.
        m_prompts->fileAnswers << path;
        m_form->Button1Click();
    }
    template <typename T> T* control(const char* name) {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            qFatal("no control %s", name);
        return found;
    }

private slots:
    void initTestCase() {
        m_startFolder = QDir::currentPath();
        // The cards window keeps its size in the settings: those of a test, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        // As the program does: the cards window's texts in Persian.
        QVERIFY(installTranslations(*QCoreApplication::instance()));
    }

    // The order matters: the raw pointers are taken before the owners are moved away, and the
    // clock exists before the window that is given a reference to it.
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        m_errors.clear();
        auto prompts = std::make_unique<FakePrompts>(&m_errors);
        auto tray = std::make_unique<FakeTray>();
        m_prompts = prompts.get();
        m_tray = tray.get();
        m_clock = std::make_unique<ManualClock>();
        m_form = std::make_unique<TForm1>(std::move(prompts), std::move(tray), nullptr, *m_clock);
        m_terminations = 0;
        m_form->setTerminate([this] { ++m_terminations; });
        m_form->show();
        // Focus and key presses depend on an active window, so no test body starts before the
        // window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    // The window goes before the clock, since an alarm takes itself out of the clock's list when
    // destroyed and needs the clock alive for that. The working directory leaves the temporary
    // folder before the folder is removed.
    void cleanup() {
        m_form.reset();
        m_clock.reset();
        QDir::setCurrent(m_startFolder);
        m_folder.reset();
    }

    // One row for each control as it stands before a deck is connected: the fields bound to the
    // deck are empty, and some labels and buttons are disabled until connecting() sees them
    // enabled. Positions are relative to the parent widget, so controls of different pages may
    // share a place, as Label9 at (256, 21) and Label10 at (254, 27) do.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("enabled");
        // clang-format off
        QTest::newRow("Label9") << "Label9" << u("تنظيمات:") << QRect(256, 21, 51, 16) << true;
        QTest::newRow("DBText4") << "DBText4" << "" << QRect(126, 29, 113, 33) << true;
        QTest::newRow("Label1") << "Label1" << u("دوره زماني :") << QRect(198, 78, 68, 16) << false;
        QTest::newRow("cyclet") << "cyclet" << "" << QRect(146, 78, 49, 17) << true;
        QTest::newRow("Label7") << "Label7" << u("دقيقه") << QRect(112, 79, 30, 16) << true;
        QTest::newRow("Label2") << "Label2" << u("تعداد نمايش كارت:") << QRect(198, 102, 102, 16) << false;
        QTest::newRow("numberc") << "numberc" << "" << QRect(146, 102, 49, 17) << true;
        // Spaces are part of the expected text: this one begins with a space, and that of Button3
        // ends with one.
        QTest::newRow("Label6") << "Label6" << u(" نمايش پيام:") << QRect(198, 126, 71, 16) << false;
        QTest::newRow("CycleP") << "CycleP" << "" << QRect(146, 126, 49, 17) << true;
        QTest::newRow("Label8") << "Label8" << u("دقيقه") << QRect(112, 127, 30, 16) << true;
        QTest::newRow("speed") << "speed" << u("پيمايش سريع") << QRect(75, 150, 97, 17) << true;
        QTest::newRow("ViewF") << "ViewF" << u("نمايش فرم") << QRect(179, 150, 97, 17) << true;
        QTest::newRow("Button1") << "Button1" << u("اتصال به بانك") << QRect(84, 182, 90, 25) << true;
        QTest::newRow("Button6") << "Button6" << u("زمان سازي") << QRect(179, 182, 90, 25) << false;
        QTest::newRow("Button4") << "Button4" << u("خروج") << QRect(84, 212, 90, 25) << true;
        QTest::newRow("Button5") << "Button5" << u("ليست كلمات") << QRect(179, 212, 90, 25) << false;
        QTest::newRow("Button3") << "Button3" << u("كوچك ") << QRect(352, 223, 41, 25) << false;
        QTest::newRow("Label10") << "Label10" << u("شماره:") << QRect(254, 27, 41, 16) << true;
        QTest::newRow("DBText5") << "DBText5" << "" << QRect(187, 27, 65, 17) << true;
        QTest::newRow("DBText1") << "DBText1" << "" << QRect(106, 64, 137, 33) << true;
        QTest::newRow("Label3") << "Label3" << u("كلمه بالا را توضيح دهيد؟") << QRect(106, 128, 133, 16) << true;
        QTest::newRow("Button2") << "Button2" << u("ديدن توضيحات") << QRect(122, 184, 97, 25) << true;
        QTest::newRow("DBText3") << "DBText3" << "" << QRect(14, 10, 147, 23) << true;
        QTest::newRow("Label4") << "Label4" << u("ترجمه:") << QRect(283, 38, 38, 16) << true;
        QTest::newRow("Label11") << "Label11" << u("مترادف:") << QRect(279, 80, 46, 16) << true;
        QTest::newRow("Label12") << "Label12" << u("توضيحات:") << QRect(283, 143, 54, 16) << true;
        QTest::newRow("Label5") << "Label5" << u("جملات:") << QRect(283, 185, 42, 16) << true;
        QTest::newRow("BitBtn1") << "BitBtn1" << u("درست گفتم") << QRect(64, 246, 105, 25) << true;
        QTest::newRow("BitBtn2") << "BitBtn2" << u("اشتباه گفتم") << QRect(177, 246, 105, 25) << true;
        QTest::newRow("DBMemo4") << "DBMemo4" << "" << QRect(17, 36, 262, 38) << true;
        QTest::newRow("DBMemo2") << "DBMemo2" << "" << QRect(17, 78, 262, 59) << true;
        QTest::newRow("DBMemo3") << "DBMemo3" << "" << QRect(17, 141, 262, 38) << true;
        QTest::newRow("DBMemo1") << "DBMemo1" << "" << QRect(17, 183, 262, 58) << true;
        // clang-format on
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(bool, enabled);
        // findChild() searches the whole widget tree, so controls on pages that are not in view
        // are found as well.
        QWidget* widget = m_form->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        // A memo gives its contents through toPlainText(); labels, buttons and check boxes share
        // the Qt property "text", which spares a branch for each class.
        if (auto* memo = qobject_cast<MemoBox*>(widget)) {
            QVERIFY(memo->isReadOnly());
            QCOMPARE(memo->toPlainText(), text);
        } else {
            QCOMPARE(widget->property("text").toString(), text);
        }
        // The automatic format of a label would take a card's text for markup when it looks like
        // it; boundControlsShowPlainText() shows what that would spoil.
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->isEnabled(), enabled);
        QCOMPARE(widget->layoutDirection(), Qt::RightToLeft);
    }

    // Checks the window before any deck is connected: page 0 in view, both timers off because no
    // deck has given them a period yet, and the focus on Button1, the way to connect one.
    void startsAsDesigned() {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Varzelun - Dorvastik"));
        QCOMPARE(m_form->frameGeometry().size(), QSize(350, 300));
        QCOMPARE(m_form->pageIndex(), 0);
        QCOMPARE(m_form->Panel->count(), 3);
        QCOMPARE(m_form->Panel->geometry(), m_form->rect());
        QCOMPARE(m_form->font().families().value(0), QStringLiteral("Tahoma"));
        QCOMPARE(m_form->font().pixelSize(), 13);
        QCOMPARE(m_tray->toolTip, QStringLiteral("Varzelun - Dorvastik"));
        QVERIFY(!m_form->Timer->enabled());
        QVERIFY(!m_form->Timer1->enabled());
        // isVisibleTo() tells whether a control would show if the window did, so the answer does
        // not hang on the state of the window itself.
        QVERIFY(!m_form->Count->isVisibleTo(m_form.get()));
        QVERIFY(!m_form->IDB->isVisibleTo(m_form.get()));
        QCOMPARE(m_form->Count->text(), QStringLiteral("0"));
        QVERIFY(m_form->SQLM->text().endsWith(QStringLiteral("\r\n")));
        QCOMPARE(m_form->PopupMenu1->actions(), (QList<QAction*>{m_form->Show1, m_form->Cards1, m_form->Exit1}));
        QCOMPARE(m_form->Show1->text(), QStringLiteral("Show"));
        QCOMPARE(m_form->Cards1->text(), u("كارت ها..."));
        QCOMPARE(m_form->PopupMenu1->defaultAction(), m_form->Show1);
        QVERIFY(m_form->Show1->font().bold());
        QCOMPARE(m_form->Exit1->text(), QStringLiteral("Exit"));
        QCOMPARE(QApplication::focusWidget(), m_form->Button1);
    }

    // Each pass checks which control has the focus and then presses Tab. The first name stands
    // again at the end of both lists to check that the order wraps round. A deck must be connected
    // first, because Tab skips disabled controls, and Button3, Button5 and Button6 are disabled
    // until then.
    void tabOrderFollowsThePage() {
        connectTo(deckPath("deck.mdb", threeCards()));
        QVERIFY(m_errors.isEmpty());
        const char* page0[] = {"Button1", "Button3", "Button4", "Button5", "Button6", "speed", "ViewF", "Button1"};
        for (const char* name : page0) {
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        m_form->showPage(varzelun::review::Page::Mean);
        // showPage() has already put the focus on DBMemo1, although it is the lowest memo on the
        // page (y 183). Tab must leave a memo here and not be kept by it as a character.
        const char* page2[] = {"DBMemo1", "BitBtn1", "BitBtn2", "DBMemo2", "DBMemo3", "DBMemo4", "DBMemo1"};
        for (const char* name : page2) {
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }

    // Enter presses the focused button and the focus moves to the first control of the new page;
    // memos keep Enter and Esc; Esc on page "Mean" answers wrong once a button has the focus.
    void keyboardGoesThroughACard() {
        const QString path = deckPath("deck.mdb", threeCards());
        connectTo(path);
        m_form->Button5->setFocus();
        QTest::keyClick(m_form->Button5, Qt::Key_Return);
        QCOMPARE(m_form->pageIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), m_form->Button2);
        // Esc has no effect on page 1, so the card stays in view; the next key, Enter on the
        // keypad, counts as a press just as Return did above.
        QTest::keyClick(m_form->Button2, Qt::Key_Escape);
        QCOMPARE(m_form->pageIndex(), 1);
        QTest::keyClick(m_form->Button2, Qt::Key_Enter);
        QCOMPARE(m_form->pageIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), m_form->DBMemo1);
        QTest::keyClick(m_form->DBMemo1, Qt::Key_Return);
        QTest::keyClick(m_form->DBMemo1, Qt::Key_Escape);
        QCOMPARE(m_form->pageIndex(), 2);
        // The file is read as well as the page, since an answer given by mistake would show in the
        // ltime even if the page stayed the same.
        QCOMPARE(ltimeOf(path.toStdString(), "apple"), 3);
        QTest::keyClick(m_form->DBMemo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_form->BitBtn1);
        QTest::keyClick(m_form->BitBtn1, Qt::Key_Escape); // answer wrong: + NumberCart 2 + counter 0
        // 3 + 2 + 0 = 5, the same ltime as banana has. The next card is still banana, because the
        // batch goes on through the due order as it was loaded and does not sort again after each
        // answer.
        QCOMPARE(ltimeOf(path.toStdString(), "apple"), 5);
        QCOMPARE(m_form->pageIndex(), 1);
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("banana"));
        QCOMPARE(m_form->Count->text(), QStringLiteral("1"));
        QVERIFY(m_errors.isEmpty());
    }

    // The same key on the same button is tried before and after connecting, so the connected deck
    // is the only difference between staying and hiding.
    void escOnPageDefaultHidesOnceConnected() {
        QTest::keyClick(m_form->Button1, Qt::Key_Escape);
        QVERIFY(m_form->isVisible());
        connectTo(deckPath("deck.mdb", threeCards()));
        QTest::keyClick(m_form->Button1, Qt::Key_Escape);
        QVERIFY(!m_form->isVisible());
    }

    // Closing hides the window and does not destroy it, which is why the page, the check box and
    // the card are still there when the menu brings it back. The terminate callback must not have
    // been called on the way.
    void closeHidesAndRestoringKeepsEverything() {
        connectTo(deckPath("deck.mdb", threeCards()));
        m_form->showPage(varzelun::review::Page::Mean);
        m_form->speed->setChecked(true);
        m_form->close();
        QVERIFY(!m_form->isVisible());
        m_form->Show1->trigger();
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->pageIndex(), 2);
        QVERIFY(m_form->speed->isChecked());
        QCOMPARE(m_form->DBText3->text(), QStringLiteral("apple"));
        QCOMPARE(m_terminations, 0);
    }

    // With no tray there would be no icon to bring a hidden window back. Qt counts a minimised
    // window as visible, so both states are checked.
    void closeMinimisesWithoutATray() {
        m_tray->isAvailable = false;
        m_form->close();
        QVERIFY(m_form->isVisible());
        QVERIFY(m_form->isMinimized());
        m_form->Show1Click();
        QVERIFY(!m_form->isMinimized());
    }

    // The button on the page and the entry in the tray menu lead to the same callback, once for
    // each use.
    void exitEndsTheProgram() {
        QTest::mouseClick(m_form->Button4, Qt::LeftButton);
        QCOMPARE(m_terminations, 1);
        m_form->Exit1->trigger();
        QCOMPARE(m_terminations, 2);
    }

    // The tray blinks only when a tray is there and the "view form" box is off; in the other two
    // rows the reminder shows the window itself.
    void reminder_data() {
        QTest::addColumn<bool>("viewForm");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("blinks");
        QTest::newRow("balloon") << false << true << true;
        QTest::newRow("view form") << true << true << false;
        QTest::newRow("no tray") << false << false << false;
    }

    void reminder() {
        QFETCH(bool, viewForm);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, blinks);
        connectTo(deckPath("deck.mdb", threeCards()));
        m_form->ViewF->setChecked(viewForm);
        // Starts from page 2, so that page 1 afterwards can only come from the reminder.
        m_form->showPage(varzelun::review::Page::Mean);
        m_form->close();
        // Set after close(), because closing without a tray would minimise the window and not hide
        // it. This way the window is hidden in all three rows when the reminder comes.
        m_tray->isAvailable = trayAvailable;
        // The slot is called directly, so no time passes on the clock;
        // theTimersBringTheReminderAndTheMessages() covers the way through the timer.
        m_form->TimerTimer();
        QCOMPARE(m_form->pageIndex(), 1);
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("apple"));
        QCOMPARE(m_form->isVisible(), !blinks);
        QCOMPARE(m_form->CoolTrayIcon1->cycleIcons(), blinks);
        QCOMPARE(m_tray->balloons.size(), blinks ? 1 : 0);
        if (blinks) {
            QCOMPARE(m_tray->balloons[0].title, u("نمايش كلمه"));
            // The two lines of the text are parted by a lone carriage return, which the comparison
            // includes.
            QCOMPARE(m_tray->balloons[0].text, u("كارت هايي آماده نمايش است\rلطفا كليك كنيد"));
            QCOMPARE(m_tray->balloons[0].icon, BalloonIcon::Information);
            QCOMPARE(m_tray->balloons[0].timeoutMs, 10000);
        }
    }

    // Paints each memo into an image and looks down its middle column. The first and last rows
    // must differ from the fill and their inner neighbours must match it, which makes the line
    // exactly one pixel thick. No deck is connected, so no text can get in the way of the samples.
    void memosHaveAFlatOnePixelLine() {
        m_form->showPage(varzelun::review::Page::Mean);
        for (MemoBox* memo : {m_form->DBMemo1, m_form->DBMemo2, m_form->DBMemo3, m_form->DBMemo4}) {
            const QImage image = memo->grab().toImage();
            const QColor inside = memo->palette().color(QPalette::Base);
            const int middle = image.width() / 2;
            for (int edge : {0, image.height() - 1})
                QVERIFY2(image.pixelColor(middle, edge) != inside, qPrintable(memo->objectName()));
            for (int within : {1, image.height() - 2})
                QCOMPARE(image.pixelColor(middle, within), inside);
            // A line in the colour of the page around it would pass the checks above and still not
            // be seen.
            QVERIFY(image.pixelColor(middle, 0) != m_form->Panel->palette().color(QPalette::Window));
        }
    }

    // The window is visible here but not active, since another window has taken its place. Showing
    // it again would change nothing; the reminder has to activate it.
    void reminderWithoutATrayBringsACoveredWindowToTheFront() {
        connectTo(deckPath("deck.mdb", threeCards()));
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        m_tray->isAvailable = false;
        m_form->TimerTimer();
        // The change of active window comes in through the event loop, so the comparison is tried
        // until it holds or times out.
        QTRY_COMPARE(QApplication::activeWindow(), m_form.get());
        QCOMPARE(m_form->pageIndex(), 1);
    }

    void answeringTheReminderStopsBlinking_data() {
        // Chooses the branch in the test: 0 clicks the balloon, 1 double-clicks the icon, 2 uses
        // the menu.
        QTest::addColumn<int>("how");
        QTest::newRow("balloon click") << 0;
        QTest::newRow("double click") << 1;
        QTest::newRow("menu Show") << 2;
    }

    void answeringTheReminderStopsBlinking() {
        QFETCH(int, how);
        connectTo(deckPath("deck.mdb", threeCards()));
        m_form->close();
        m_form->TimerTimer();
        // One interval moves the icon on to index 1. Without this step, index 0 at the end would
        // not show that the icon was set back.
        m_clock->advance(CoolTrayIcon::CycleInterval);
        QCOMPARE(m_form->CoolTrayIcon1->iconIndex(), 1);
        const int hides = m_tray->hides;
        if (how == 0)
            m_tray->clickBalloon();
        else if (how == 1)
            m_tray->doubleClick();
        else
            m_form->Show1->trigger();
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->pageIndex(), 1);
        QVERIFY(!m_form->CoolTrayIcon1->cycleIcons());
        QCOMPARE(m_form->CoolTrayIcon1->iconIndex(), 0);
        // Compared with the count taken just before, as the earlier steps may have hidden a
        // balloon too. Only the click on the balloon adds one.
        QCOMPARE(m_tray->hides, hides + (how == 0 ? 1 : 0));
    }

    void messageBalloon_data() {
        QTest::addColumn<int>("messages"); // -1: no payam table
        QTest::newRow("three messages") << 3;
        QTest::newRow("no messages") << 0;
        QTest::newRow("no table") << -1;
    }

    void messageBalloon() {
        QFETCH(int, messages);
        Deck deck = threeCards();
        deck.withPayam = messages >= 0;
        // The row with -1 must become 0 before the cast; turned into an unsigned size directly, it
        // would ask for an enormous list.
        deck.messages.resize(static_cast<std::size_t>(std::max(0, messages)));
        connectTo(deckPath("deck.mdb", deck));
        // A deck without the payam table still connects without an error. The missing table is
        // reported later, when a message is due.
        QVERIFY(m_errors.isEmpty());
        m_form->close();
        m_form->Timer1Timer();
        if (messages > 0) {
            QCOMPARE(m_tray->balloons.size(), 1);
            QCOMPARE(m_tray->balloons[0].title, u("كوتاه پيام ..."));
            // Any of the three messages will do, as the test does not fix which one is picked; the
            // next line ties the balloon to the one the window holds.
            QVERIFY(QStringList({"one", "two", "three"}).contains(m_tray->balloons[0].text));
            QCOMPARE(m_tray->balloons[0].text, m_form->Payam->text());
            QCOMPARE(m_tray->balloons[0].icon, BalloonIcon::None);
            QCOMPARE(m_tray->balloons[0].timeoutMs, 10000);
            m_tray->clickBalloon();
            QVERIFY(m_form->isVisible());
        } else {
            QCOMPARE(m_tray->balloons.size(), 0);
            // An empty table is a normal state and stays silent, while a missing one gives one
            // error; neither shows a balloon.
            QCOMPARE(m_errors.size(), messages < 0 ? 1 : 0);
        }
    }

    // Card texts that look like HTML have to appear letter for letter in labels, memos and the
    // tray's tooltip.
    void boundControlsShowPlainText() {
        Deck deck;
        deck.cards = {{"<b>x</b>", 1, "<img src=a.png>"}};
        deck.bname = "<i>n</i>";
        connectTo(deckPath("deck.mdb", deck));
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(m_form->DBText1->textFormat(), Qt::PlainText);
        QCOMPARE(m_form->DBMemo4->toPlainText(), QStringLiteral("<img src=a.png>"));
        QCOMPARE(m_form->DBText4->text(), QStringLiteral("<i>n</i>"));
        QCOMPARE(m_tray->toolTip, QStringLiteral("Varzelun : <i>n</i>"));
        QCOMPARE(m_form->IDB->text(), QStringLiteral("1"));
        // DBText5 shows the ltime, which is 1 for this card. With banana in view,
        // answersRescheduleAndEndTheBatch() expects 5 there, its ltime, and not its ID 3.
        QCOMPARE(m_form->DBText5->text(), QStringLiteral("1"));
    }

    void connecting() {
        const QString path = deckPath("deck.mdb", threeCards());
        connectTo(path);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_prompts->foldersOffered.value(0), m_startFolder);
        QCOMPARE(m_prompts->filters.value(0), u("بانك اكسس (*.mdb)"));
        for (QWidget* control : {static_cast<QWidget*>(m_form->Label1), static_cast<QWidget*>(m_form->Label2),
                                 static_cast<QWidget*>(m_form->Label6), static_cast<QWidget*>(m_form->Button3),
                                 static_cast<QWidget*>(m_form->Button5), static_cast<QWidget*>(m_form->Button6)})
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        // The deck gives minutes and the timer counts milliseconds without a sign: 20 * 60000 =
        // 1200000.
        QCOMPARE(m_form->Timer->interval(), 20u * 60000u);
        QVERIFY(m_form->Timer->enabled());
        QCOMPARE(m_form->Timer1->interval(), 45u * 60000u);
        QVERIFY(m_form->Timer1->enabled());
        QCOMPARE(m_tray->toolTip, u("Varzelun : میوه"));
        QCOMPARE(m_form->DBText4->text(), u("میوه"));
        QCOMPARE(m_form->cyclet->text(), QStringLiteral("20"));
        QCOMPARE(m_form->numberc->text(), QStringLiteral("2"));
        QCOMPARE(m_form->CycleP->text(), QStringLiteral("45"));
        // The card with the lowest ltime comes first, not the first one in the file, and
        // connecting leaves page 0 in view.
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("apple"));
        QCOMPARE(m_form->pageIndex(), 0);

        // The next dialog starts in the folder of the chosen file; cancelling it changes nothing.
        QDir::setCurrent(m_startFolder);
        QDir::setCurrent(m_folder->path());
        // No answer is queued, so the fake returns an empty path, which stands for a cancelled
        // dialog.
        m_form->Button1Click();
        // The system reports the working directory with symbolic links resolved, and the temporary
        // folder's path may lead through one, hence canonicalPath().
        QCOMPARE(m_prompts->foldersOffered.value(1), QDir(m_folder->path()).canonicalPath());
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("apple"));
        QCOMPARE(m_tray->toolTip, u("Varzelun : میوه"));
        QVERIFY(m_errors.isEmpty());
    }

    // Connecting again with the same period lets a timer run on: after 120 ms, 1200000 - 120 =
    // 1199880 ms are left. A changed period restarts that timer alone, so the reminder begins
    // again at 600000 ms while the message timer keeps its 2699880.
    void reconnectingKeepsOrRestartsTheTimers() {
        const QString path = deckPath("deck.mdb", threeCards());
        connectTo(path);
        m_clock->advance(120);
        connectTo(path);
        QCOMPARE(m_form->Timer->remainingTime(), 20 * 60000 - 120);
        QCOMPARE(m_form->Timer1->remainingTime(), 45 * 60000 - 120);
        Deck faster = threeCards();
        faster.cycleTime = "10";
        connectTo(deckPath("faster.mdb", faster));
        QCOMPARE(m_form->Timer->remainingTime(), 10 * 60000);
        QCOMPARE(m_form->Timer1->remainingTime(), 45 * 60000 - 120);
        QCOMPARE(m_form->Timer->interval(), 10u * 60000u);
    }

    // Connected with CycleTime 20 and CyclePayam 45: the reminder every 20 minutes, a message every 45.
    void theTimersBringTheReminderAndTheMessages() {
        connectTo(deckPath("deck.mdb", threeCards()));
        m_form->close();
        // Stops one millisecond short of the period, so the next step shows that the reminder
        // comes at 20 minutes and not before.
        m_clock->advance(20 * 60000 - 1);
        QCOMPARE(m_tray->balloons.size(), 0);
        m_clock->advance(1);
        QCOMPARE(m_tray->balloons.size(), 1);
        QCOMPARE(m_tray->balloons[0].title, u("نمايش كلمه"));
        QVERIFY(m_form->CoolTrayIcon1->cycleIcons());
        // Goes from minute 20 to minute 45. The second reminder falls at 40 and the message at 45,
        // which makes three balloons in that order.
        m_clock->advance(25 * 60000);
        QCOMPARE(m_tray->balloons.size(), 3);
        QCOMPARE(m_tray->balloons[1].title, u("نمايش كلمه"));
        QCOMPARE(m_tray->balloons[2].title, u("كوتاه پيام ..."));
    }

    // Another program puts another copy of the deck at its path (a sync client's rename) or deletes
    // it while the program has it open. Renamed over: the cards window reads the new file, the
    // answers and the window's edits land in it by card ID, and the user hears of it once. Deleted:
    // every write is refused with the engine's message and nothing is written.
    void deckReplacedWhileConnected_data() {
        QTest::addColumn<bool>("renamedOver");
        QTest::newRow("renamed over") << true;
        QTest::newRow("deleted") << false;
    }
    void deckReplacedWhileConnected() {
        QFETCH(bool, renamedOver);
        const QString path = deckPath("deck.mdb", threeCards());
        connectTo(path);
        m_form->showCards();
        CardsWindow* cards = m_form->cardsWindow();
        QVERIFY(cards != nullptr && cards->model() != nullptr);
        QCOMPARE(cards->model()->total(), std::size_t{3});
        const QString kept = m_folder->filePath(QStringLiteral("kept.mdb"));
        // A second name for the same file keeps its data within reach after the path is renamed
        // over or removed. Its bytes are compared at the end to show that no write went to the old
        // file.
        std::filesystem::create_hard_link(path.toStdString(), kept.toStdString());
        const QByteArray before = fileBytes(kept);
        Deck copy = threeCards();
        // Same IDs with other ltimes, and one card more, so every later check can tell which of
        // the two files was read or written.
        copy.cards = {{"cherry", 70, "گيلاس"}, {"apple", 30, "سيب"}, {"banana", 50, "موز"}, {"date", 1, "خرما"}};
        const QString other = deckPath("copy.mdb", copy);
        if (renamedOver)
            std::filesystem::rename(other.toStdString(), path.toStdString());
        else
            std::filesystem::remove(path.toStdString());
        // Counts by text, because the tray's list may hold other balloons as well.
        const auto notices = [this] {
            return std::count_if(m_tray->balloons.begin(), m_tray->balloons.end(), [](const Balloon& balloon) {
                return balloon.text.contains(QStringLiteral("was replaced by another copy"));
            });
        };
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("apple"));

        m_form->BitBtn2Click(); // answer wrong: + NumberCart 2 + counter 0
        CardsModel* model = cards->model();
        // Row and ID are different things: rowOf(3) finds the row of banana, and column 1 holds
        // the meaning.
        QVERIFY(model->setData(model->index(*model->rowOf(3), 1), QStringLiteral("banane")));
        const bool edited = model->submit();
        if (renamedOver) {
            QVERIFY(m_errors.isEmpty());
            // The new file's own ltime is the base: 30 + 2 + 0 = 32. Working from the value loaded
            // at connecting would have given 3 + 2 = 5.
            QCOMPARE(ltimeOf(path.toStdString(), "apple"), 32);
            QVERIFY(edited);
            QCOMPARE(model->total(), std::size_t{4});
            QTRY_COMPARE(cards->count->text(), u("4 كارت"));
            // Opens the file afresh, so the edit is looked for on disk and not in the model that
            // made it.
            auto deck = varzelun::jet::Database::open(path.toStdString(), varzelun::jet::OpenMode::ReadOnly);
            const varzelun::jet::Table& book = deck->table("book");
            QStringList meanings;
            for (auto cursor = deck->scan(book); cursor.next();)
                meanings << QString::fromStdString(cursor.displayText(book.columnIndex("meaning")));
            QVERIFY(meanings.contains(QStringLiteral("banane")));
            // The answer and the edit both met the replaced file, yet the user is told once; the
            // answer further down adds no second notice.
            QCOMPARE(notices(), 1);
            QCOMPARE(m_tray->balloons.back().text,
                     QStringLiteral("The card database %1 was replaced by another copy (another program put it in its "
                                    "place); the program goes on with that copy.")
                         .arg(path));
            // The window keeps watching the path: another program's write to the new file shows.
            CardWriter(path.toStdString()).update(1, {{CardField::Meaning, "cerise"}});
            // The other program's write is noticed through the event loop, so the model is asked
            // until the new text shows.
            QTRY_COMPARE(model->index(*model->rowOf(1), 1).data().toString(), QStringLiteral("cerise"));
            m_form->BitBtn2Click();
            QCOMPARE(notices(), 1);
        } else {
            const QString gone =
                path + QStringLiteral(": the card database is no longer there (it was deleted or moved); nothing "
                                      "was written");
            // The two refused writes are reported in different places: the answer in an error box,
            // with a full stop added, and the edit as the model's row error, without one.
            QCOMPARE(m_errors.size(), 1);
            QCOMPARE(m_errors[0].text, gone + QStringLiteral("."));
            QVERIFY(!edited);
            QCOMPARE(model->rowError(), gone);
            QCOMPARE(notices(), 0);
        }
        QVERIFY(fileBytes(kept) == before);
    }

    // The two periods are taken in turn. A bad CycleTime leaves both timers off, while a bad
    // CyclePayam is met after the review timer has been armed, so that one stays on.
    void connectingFails_data() {
        QTest::addColumn<QString>("cycleTime");
        QTest::addColumn<QString>("cyclePayam");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("reviewArmed");
        QTest::addColumn<bool>("messagesArmed");
        QTest::newRow("CycleTime not a number") << "abc"
                                                << "45"
                                                << "'abc' is not a valid integer value." << false << false;
        QTest::newRow("CycleTime negative")
            << "-1"
            << "45"
            << "CycleTime of -1 minutes is outside 0 to 71582 minutes." << false << false;
        QTest::newRow("CyclePayam not a number") << "20"
                                                 << "4 5"
                                                 << "'4 5' is not a valid integer value." << true << false;
        QTest::newRow("CyclePayam too large")
            << "20"
            << "71583"
            << "CyclePayam of 71583 minutes is outside 0 to 71582 minutes." << true << false;
        // 71582 minutes are 4294920000 ms, the last whole minute that fits in 32 bits without a
        // sign (4294967295); 71583 would be 4294980000. The dollar sign marks a hexadecimal
        // number, and $1179E is 71582 again.
        QTest::newRow("largest periods") << "71582"
                                         << "$1179E"
                                         << "" << true << true;
    }

    void connectingFails() {
        QFETCH(QString, cycleTime);
        QFETCH(QString, cyclePayam);
        QFETCH(QString, error);
        QFETCH(bool, reviewArmed);
        QFETCH(bool, messagesArmed);
        Deck deck = threeCards();
        deck.cycleTime = cycleTime.toStdString();
        deck.cyclePayam = cyclePayam.toStdString();
        connectTo(deckPath("deck.mdb", deck));
        if (error.isEmpty()) {
            QVERIFY(m_errors.isEmpty());
        } else {
            QCOMPARE(m_errors.size(), 1);
            QCOMPARE(m_errors[0].caption, QStringLiteral("Varzelun"));
            QCOMPARE(m_errors[0].text, error);
        }
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("apple")); // the due order is loaded either way
        QCOMPARE(m_form->Timer->enabled(), reviewArmed);
        QCOMPARE(m_form->Button5->isEnabled(), reviewArmed);
        QCOMPARE(m_form->Timer1->enabled(), messagesArmed);
        // The deck's name reaches the tooltip only when both periods were accepted; after a
        // failure in either, the text from the start remains.
        QCOMPARE(m_tray->toolTip, messagesArmed ? u("Varzelun : میوه") : QStringLiteral("Varzelun - Dorvastik"));
        if (messagesArmed) {
            QCOMPARE(m_form->Timer->interval(), 4294920000u);
            QCOMPARE(m_form->Timer1->interval(), 4294920000u);
        }
    }

    // Tries a file with the right ending and the wrong contents, then a path where there is no
    // file. Each attempt gives one error box with some text, and the window stays unconnected.
    void aFileThatIsNoCardDatabaseFailsAtOpening() {
        const QString path = m_folder->filePath(QStringLiteral("notes.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        file.close();
        connectTo(path);
        connectTo(m_folder->filePath(QStringLiteral("missing.mdb")));
        QCOMPARE(m_errors.size(), 2);
        for (const ShownError& shown : m_errors) {
            QCOMPARE(shown.caption, QStringLiteral("Varzelun"));
            QVERIFY(!shown.text.isEmpty());
        }
        QVERIFY(!m_form->Timer->enabled());
        QVERIFY(!m_form->Button5->isEnabled());
    }

    void answersRescheduleAndEndTheBatch() {
        const QString path = deckPath("deck.mdb", threeCards());
        connectTo(path);
        m_form->showPage(varzelun::review::Page::Mean);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton); // right: + 3 cards + counter 0
        // A right answer adds the number of cards in the due order: 3 + 3 + 0 = 6.
        QCOMPARE(ltimeOf(path.toStdString(), "apple"), 6);
        QCOMPARE(m_form->pageIndex(), 1);
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("banana"));
        QCOMPARE(m_form->DBText5->text(), QStringLiteral("5"));
        QCOMPARE(m_form->Count->text(), QStringLiteral("1"));
        m_form->speed->setChecked(true);
        QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton); // fast, wrong: NumberCart 2 + counter 1
        // With the speed box on, the sum replaces the ltime and is not added to it: 2 + 1 = 3,
        // where the usual way would give 5 + 2 + 1 = 8.
        QCOMPARE(ltimeOf(path.toStdString(), "banana"), 3);
        // This second answer reaches NumberCart 2 and ends the batch: the counter returns to 0,
        // the window hides and page 0 is set for the next time.
        QCOMPARE(m_form->Count->text(), QStringLiteral("0"));
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->pageIndex(), 0);
        // Loading again sorts by the new values, banana 3, apple 6, cherry 7, so the card just
        // answered wrong leads the next batch.
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("banana")); // reloaded: 3, 6, 7
        QVERIFY(m_errors.isEmpty());
    }

    // An answer with no deck connected must end in an error box and leave the counter alone, so it
    // does not count towards a batch.
    void answeringWithoutACardDatabaseShowsTheError() {
        m_form->BitBtn1Click();
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(m_errors[0].caption, QStringLiteral("Varzelun"));
        QCOMPARE(m_errors[0].text, QStringLiteral("QBT: Cannot perform this operation on a closed dataset."));
        QCOMPARE(m_form->Count->text(), QStringLiteral("0"));
    }

    void renumbering_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    // Yes replaces the ltimes by 1, 2, 3 in due order, so apple (3) gets 1, banana (5) gets 2 and
    // cherry (7) gets 3, although cherry has the first ID. No leaves the file as it was.
    void renumbering() {
        QFETCH(bool, confirmed);
        const QString path = deckPath("deck.mdb", threeCards());
        connectTo(path);
        m_prompts->confirmAnswer = confirmed;
        QTest::mouseClick(m_form->Button6, Qt::LeftButton);
        // Comparing the whole list also shows that the question was put exactly once.
        QCOMPARE(m_prompts->confirmations, QStringList{"Confirm|Are you confirm to set all time?"});
        QCOMPARE(ltimeOf(path.toStdString(), "apple"), confirmed ? 1 : 3);
        QCOMPARE(ltimeOf(path.toStdString(), "banana"), confirmed ? 2 : 5);
        QCOMPARE(ltimeOf(path.toStdString(), "cherry"), confirmed ? 3 : 7);
        QVERIFY(m_errors.isEmpty());
    }

    // The tray menu's "Cards..." and Ctrl+E open the cards window; with no deck connected it offers
    // to open one, which connects the review as "اتصال به بانك" does.
    void cardsWindowWaysIn() {
        m_form->Cards1->trigger();
        // A QPointer turns null when the window is destroyed, which is how the test sees that
        // closing deletes the cards window. The deletion may come later through the event loop,
        // hence the waiting check.
        QPointer<CardsWindow> cards = m_form->cardsWindow();
        QVERIFY(cards != nullptr);
        QVERIFY(cards->isVisible());
        QCOMPARE(cards->pages->currentIndex(), 0);
        QCOMPARE(cards->openButton->text(), u("باز كردن بانك كارت..."));
        QCOMPARE(cards->newButton->text(), u("بانك كارت تازه..."));
        cards->close();
        QTRY_VERIFY(cards.isNull());

        m_form->activateWindow();
        // The shortcut is delivered to the active window, and the cards window may have held that
        // place until it closed.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTest::keyClick(m_form.get(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(m_form->cardsWindow() != nullptr);
        const QString path = deckPath("deck.mdb", threeCards());
        // The cards window asks through the same prompts as the main window, so the answer is
        // queued in the same list.
        m_prompts->fileAnswers << path;
        m_form->cardsWindow()->openClicked();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_form->connectedPath(), path);
        QVERIFY(m_form->Timer->enabled());
        QCOMPARE(m_tray->toolTip, u("Varzelun : میوه"));
        // Page 0 of the cards window is the offer to open a deck, and page 1 follows once one is
        // connected.
        QCOMPARE(m_form->cardsWindow()->pages->currentIndex(), 1);
        QCOMPARE(m_form->cardsWindow()->model()->total(), std::size_t{3});
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("apple"));
    }

    void editingTheShownCardUpdatesTheReview() {
        connectTo(deckPath("deck.mdb", threeCards()));
        m_form->Button5Click();
        m_form->showCards();
        CardsModel* model = m_form->cardsWindow()->model();
        // Looks up apple by its ID 2; in the model, column 0 is the word and column 1 the meaning.
        const int apple = *model->rowOf(2);
        QVERIFY(model->setData(model->index(apple, 0), u("Apple")));
        QVERIFY(model->setData(model->index(apple, 1), u("سيب سرخ")));
        QVERIFY(model->submit());
        // The saved edit reaches the controls of the card in view at once, on page 1 and on the
        // page behind it, and the review does not change its page for it.
        QCOMPARE(m_form->DBText1->text(), u("Apple"));
        QCOMPARE(m_form->DBText3->text(), u("Apple"));
        QCOMPARE(m_form->DBMemo4->toPlainText(), u("سيب سرخ"));
        QCOMPARE(m_form->pageIndex(), 1);
        // An edit of another card leaves the review's card alone.
        QVERIFY(model->setData(model->index(*model->rowOf(3), 1), u("موز زرد")));
        QVERIFY(model->submit());
        QCOMPARE(m_form->DBMemo4->toPlainText(), u("سيب سرخ"));
        QVERIFY(m_errors.isEmpty());
    }

    // A removed card that the batch would show next is passed over, not answered; removing the card
    // in view brings the next one at once, on page "Word".
    void removedCardsAreSkipped() {
        const QString path = deckPath("deck.mdb", threeCards());
        connectTo(path);
        m_form->showCards();
        CardsModel* model = m_form->cardsWindow()->model();
        QVERIFY(model->removeCards({*model->rowOf(3)})); // banana, the next due card
        m_form->showPage(varzelun::review::Page::Mean);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QCOMPARE(m_form->DBText1->text(), QStringLiteral("cherry"));
        // The count is 1 and not 2: passing over the removed banana is no answer and does not use
        // up a place in the batch.
        QCOMPARE(m_form->Count->text(), QStringLiteral("1"));
        QCOMPARE(ltimeOf(path.toStdString(), "apple"), 6); // + the 3 cards of the due order as loaded
        m_form->showPage(varzelun::review::Page::Mean);
        QVERIFY(model->undo());
        // The row is looked up after the undo, because bringing banana back can shift the rows.
        QVERIFY(model->removeCards({*model->rowOf(1)})); // cherry, in view
        // The page was set to 2 just before, so page 1 shows that removing the card in view moved
        // the review on.
        QCOMPARE(m_form->pageIndex(), 1);
        QVERIFY(m_errors.isEmpty());
    }
};

QTEST_MAIN(TForm1Test)
#include "TForm1Test.moc"
