// The review window and the cards window on a real window system, without a tray: what a close
// request does and how a reminder brings the window back in front. tests/shell/window-system.sh runs
// it under a headless Wayland compositor (weston) and on a private X server with and without a window
// manager, and says what to expect there:
//
//   VARZELUN_EXPECT_CLOSE=hide|minimize   what a close request does to the review window
//   VARZELUN_EXPECT_ACTIVE=1              the window system reports the active window
#include "ShellFakes.h"

#include "CardsWindow.h"
#include "QtTranslations.h"
#include "TForm1.h"

#include <QApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace varzelun::shell;
using namespace varzelun::shell::testing;

class WindowSystemTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QList<ShownError> m_errors;
    ManualClock m_clock;
    std::unique_ptr<TForm1> m_form;

    QString expected(const char* name) const { return qEnvironmentVariable(name); }

private slots:
    void initTestCase() {
        if (expected("VARZELUN_EXPECT_CLOSE").isEmpty())
            QSKIP("run by window-system.sh, which says what the window system does");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(installTranslations(*QCoreApplication::instance()));
        Deck deck;
        deck.cards = {{"apple", 1, "سيب"}, {"banana", 2, "موز"}};
        writeDeck(m_folder.filePath(QStringLiteral("deck.mdb")).toStdString(), deck);
        auto prompts = std::make_unique<FakePrompts>(&m_errors);
        prompts->fileAnswers << m_folder.filePath(QStringLiteral("deck.mdb"));
        auto tray = std::make_unique<FakeTray>();
        tray->isAvailable = false;
        m_form = std::make_unique<TForm1>(std::move(prompts), std::move(tray), nullptr, m_clock);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->Button1Click();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.isEmpty() ? QString() : m_errors.front().text));
    }
    void cleanupTestCase() { m_form.reset(); }

    // Closing leaves the window where the user finds it again: minimised where the window system
    // keeps a way back, else hidden; never on screen as if the close did nothing.
    void closeWithoutATray() {
        m_form->close();
        if (expected("VARZELUN_EXPECT_CLOSE") == QLatin1String("hide"))
            QTRY_VERIFY(!m_form->isVisible());
        else
            QTRY_VERIFY(m_form->isMinimized());
        QVERIFY(m_errors.isEmpty());
    }

    // The cards window covers the review window; the reminder brings the review window back and in
    // front, asking the window system for the focus.
    void reminderBringsTheWindowInFront() {
        m_form->showCards();
        CardsWindow* cards = m_form->cardsWindow();
        QVERIFY(cards != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(cards));
        m_form->TimerTimer();
        QTRY_VERIFY(m_form->isVisible() && !m_form->isMinimized());
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(m_form->pageIndex(), 1);
        if (expected("VARZELUN_EXPECT_ACTIVE") == QLatin1String("1"))
            QTRY_COMPARE(QApplication::activeWindow(), m_form.get());
        QVERIFY(m_errors.isEmpty());
    }

    // On a screen of the window system the table fills the cards window's width.
    void cardsTableFillsItsWidth() {
        CardsWindow* cards = m_form->cardsWindow();
        QVERIFY(cards != nullptr);
        QHeaderView* header = cards->table->horizontalHeader();
        for (int column = 0; column + 1 < header->count(); ++column)
            header->resizeSection(column, 100);
        cards->resize(1000, 500);
        // The pane beside the table takes a fifth: a share of its own, not one another test kept.
        cards->splitter->setSizes({800, 200});
        QTRY_COMPARE(header->length(), cards->table->viewport()->width());
    }
};

QTEST_MAIN(WindowSystemTest)
#include "WindowSystemTest.moc"
