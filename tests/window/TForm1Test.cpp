// The window's handlers on a fake front end: connecting step by step and what stays done when a step
// fails, the reminder, the tray's ways back, closing, exit, the answers and renumbering.
#include "WindowFakes.h"

#include "support/DeckBuilder.h"

#include "window/TForm1.h"

#include "deck/DeckImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varzelun::window {
namespace {

using testing::FakePrompts;
using testing::FakeTimer;
using testing::FakeTray;
using testing::FakeView;

// Each test builds a new form over fakes, calls its handlers directly and then reads what the
// fakes recorded. Most tests go through connect(), which writes a deck, queues its path as the
// answer of the file dialog and presses the connect button. No time passes: a tick happens only
// where a test calls TimerTimer or Timer1Timer. The plan must be complete before connect(), since
// the deck is written from it there.
class WindowTest : public ::testing::Test {
protected:
    // The name is fixed, so a test can reach the connected deck again as deck.mdb, as the import
    // test does.
    std::string writeDeck(const testsupport::DeckPlan& plan) {
        return testsupport::writeDeck(m_dir.file("deck.mdb"), plan);
    }
    // The path has to be queued before the click, because a dialog with no answer left counts as
    // cancelled. Errors are not checked here; they stay in prompts.errors for the test.
    void connect(const testsupport::DeckPlan& plan) {
        prompts.fileAnswers.push_back(writeDeck(plan));
        form.Button1Click();
    }

    testsupport::TempDir m_dir;
    FakeView view;
    FakeTray tray;
    // The timer of the card reminder, set from cycleTime; timer1 below is that of the messages,
    // set from cyclePayam.
    FakeTimer timer;
    FakeTimer timer1;
    FakePrompts prompts;
    // Declared last because it works on the fakes above: they exist before it is built and are
    // destroyed after it.
    TForm1 form{view, tray, timer, timer1, prompts};
};

TEST_F(WindowTest, FormShowPlacesTheWindowAndShowsTheCaptionAsHint) {
    // Starting on another page makes the switch visible; the fake's own default is already 0.
    view.page = 2;
    form.FormShow();
    EXPECT_EQ(view.calls, std::vector<std::string>{"place"});
    EXPECT_EQ(tray.hint, Caption);
    EXPECT_EQ(view.page, 0);
}

TEST_F(WindowTest, ConnectingArmsTheTimersEnablesTheCommandsAndSetsTheHint) {
    testsupport::DeckPlan plan = testsupport::DeckPlan::basic(3);
    // The settings are minutes and the timers take milliseconds: 2 * 60,000 = 120,000 and 3 *
    // 60,000 = 180,000.
    plan.settings.front().cycleTime = "2";
    plan.settings.front().cyclePayam = "3";
    connect(plan);
    EXPECT_TRUE(prompts.errors.empty()) << prompts.errors.front();
    EXPECT_EQ(prompts.filters, std::vector<std::string>{"بانك اكسس (*.mdb)"});
    EXPECT_EQ(timer.interval, 120000u);
    EXPECT_TRUE(timer.enabled);
    EXPECT_EQ(timer1.interval, 180000u);
    EXPECT_TRUE(timer1.enabled);
    // Looking up a control that was never set inserts false, so a forgotten control fails here by
    // its name.
    for (const char* control : ConnectedControls)
        EXPECT_TRUE(view.enabled[control]) << control;
    EXPECT_EQ(tray.hint, "Varzelun : Test deck");
    EXPECT_EQ(view.texts["DBText1"], "word1");
    EXPECT_EQ(view.texts["DBMemo1"], "An example sentence with word1.");
    // Connecting loads the first card but does not turn to its page; that is left to the reminder
    // or the user.
    EXPECT_EQ(view.page, 0);
}

// No path is queued, so the fake dialog returns an empty string, which the form takes as
// cancelled.
TEST_F(WindowTest, CancellingTheDialogChangesNothing) {
    form.Button1Click();
    EXPECT_EQ(prompts.folders.size(), 1u);
    EXPECT_FALSE(timer.enabled);
    // An empty map shows that no control was touched, not even to disable it.
    EXPECT_TRUE(view.enabled.empty());
    EXPECT_TRUE(prompts.errors.empty());
}

// The two texts go into the deck's settings. The three flags follow the order of connecting:
// review timer, commands, message timer. A bad cyclePayam therefore still leaves the first two
// done, while a bad cycleTime stops all three although "3" is valid.
struct FailedStep {
    const char* name;
    const char* cycleTime;
    const char* cyclePayam;
    bool reviewArmed;
    bool commandsEnabled;
    bool messagesArmed;
};

class ConnectingFails : public WindowTest, public ::testing::WithParamInterface<FailedStep> {};

// A failing step stops connecting there and leaves the steps before it done.
TEST_P(ConnectingFails, LeavesTheEarlierStepsDone) {
    const FailedStep& step = GetParam();
    testsupport::DeckPlan plan = testsupport::DeckPlan::basic(2);
    // Text columns let the deck hold "abc", so the failure comes when the form converts the value.
    plan.settingType = testsupport::SettingType::Text;
    plan.settings.front().cycleTime = step.cycleTime;
    plan.settings.front().cyclePayam = step.cyclePayam;
    connect(plan);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(timer.enabled, step.reviewArmed);
    EXPECT_EQ(view.enabled["Button6"], step.commandsEnabled);
    EXPECT_EQ(timer1.enabled, step.messagesArmed);
    // The hint is set after both timers, so it stays empty whichever of them fails.
    EXPECT_EQ(tray.hint, "");
    EXPECT_EQ(view.texts["DBText1"], "word1"); // the due order is loaded either way
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, ConnectingFails, ::testing::Values(
    FailedStep{"CycleTime",  "abc", "3",   false, false, false},
    FailedStep{"CyclePayam", "2",   "abc", true,  true,  false}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST_F(WindowTest, ABadCycleTimeIsReportedWithItsText) {
    testsupport::DeckPlan plan = testsupport::DeckPlan::basic(2);
    plan.settingType = testsupport::SettingType::Text;
    plan.settings.front().cycleTime = "abc";
    connect(plan);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(prompts.errors.front(), "Varzelun|'abc' is not a valid integer value.");
}

// The first two flags are the situation, the last two fields the expected result. The window comes
// back by itself when ViewF is checked or there is no tray to blink in; otherwise the icon blinks
// and a balloon shows.
struct Reminder {
    const char* name;
    bool viewF;
    bool trayAvailable;
    std::vector<std::string> calls;
    bool blinks;
};

class ReminderTest : public WindowTest, public ::testing::WithParamInterface<Reminder> {};

TEST_P(ReminderTest, ShowsPageWordThenRestoresOrBlinks) {
    const Reminder& reminder = GetParam();
    connect(testsupport::DeckPlan::basic(3));
    if (reminder.viewF)
        view.checked.insert("ViewF");
    tray.isAvailable = reminder.trayAvailable;
    // Neither the page left by connecting nor the expected one, so the switch to page 1 must come
    // from the tick.
    view.page = 2;
    form.TimerTimer();
    EXPECT_EQ(view.page, 1);
    EXPECT_EQ(view.calls, reminder.calls);
    EXPECT_EQ(tray.cycling, reminder.blinks);
    // This must stop the test on a wrong count, since front() of an empty vector is undefined.
    ASSERT_EQ(tray.balloons.size(), reminder.blinks ? 1u : 0u);
    if (reminder.blinks) {
        EXPECT_EQ(tray.balloons.front().title, "نمايش كلمه");
        // The line break is a lone CR, which the front end has to turn into its own kind of break.
        EXPECT_EQ(tray.balloons.front().text, "كارت هايي آماده نمايش است\rلطفا كليك كنيد");
        EXPECT_EQ(tray.balloons.front().icon, BalloonIcon::Information);
        EXPECT_EQ(tray.balloons.front().seconds, 10);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ReminderTest, ::testing::Values(
    Reminder{"Blinks",          false, true,  {},                   true},
    Reminder{"ViewFRestores",   true,  true,  {"restore", "front"}, false},
    Reminder{"NoTrayToTheFront", false, false, {"restore", "front"}, false}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// A deck without cards gets no reminder; the first card added to it, here by an import the way the
// cards window makes one, brings the reminder at the next tick.
TEST_F(WindowTest, TheReminderWaitsForTheFirstCard) {
    connect(testsupport::DeckPlan::basic(0));
    ASSERT_TRUE(prompts.errors.empty()) << prompts.errors.front();
    form.TimerTimer();
    EXPECT_EQ(view.page, 0);
    EXPECT_FALSE(tray.cycling);
    EXPECT_TRUE(tray.balloons.empty());

    // The first line is the header, so the import adds one card.
    testsupport::writeText(m_dir.file("words.csv"), "Word,meaning\nfirst,one\n");
    deck::importWords(m_dir.file("deck.mdb"), m_dir.file("words.csv"), false);
    // There is no second connect: the tick itself finds the card that was added to the open deck's
    // file.
    form.TimerTimer();
    EXPECT_TRUE(prompts.errors.empty()) << prompts.errors.front();
    EXPECT_EQ(view.page, 1);
    EXPECT_EQ(view.texts["DBText1"], "first");
    EXPECT_TRUE(tray.cycling);
    EXPECT_EQ(tray.balloons.size(), 1u);
}

TEST_F(WindowTest, TheBalloonClickHidesItRestoresAndStopsBlinking) {
    connect(testsupport::DeckPlan::basic(3));
    form.TimerTimer();
    // As if blinking had stopped on the second icon. The fake leaves the index alone when cycling
    // is turned off, so the handler must set it back to 0 itself.
    tray.iconIndex = 1;
    form.CoolTrayIcon1BalloonHintClick();
    EXPECT_EQ(tray.hides, 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"restore"});
    EXPECT_FALSE(tray.cycling);
    EXPECT_EQ(tray.iconIndex, 0);
}

TEST_F(WindowTest, CloseHidesToTheTrayOrMinimisesWithoutOne) {
    form.FormClose();
    tray.isAvailable = false;
    form.FormClose();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"hide", "minimize"}));
}

// Without a tray and with nothing that can minimise (no window manager, Wayland), a close that did
// nothing would leave the window stuck on screen: it hides, and comes back by the ways shown.
TEST_F(WindowTest, CloseHidesWithoutATrayWhereNothingCanMinimise) {
    tray.isAvailable = false;
    view.minimizable = false;
    form.FormClose();
    EXPECT_EQ(view.calls, std::vector<std::string>{"hide"});
    // Nothing is connected yet, so this tick must add no call; otherwise "restore" would appear
    // twice below.
    form.TimerTimer();
    connect(testsupport::DeckPlan::basic(1));
    form.TimerTimer();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"hide", "restore", "front"}));
}

TEST_F(WindowTest, PageButtonsCloseAndExit) {
    form.Button5Click();
    EXPECT_EQ(view.page, 1);
    form.Button2Click();
    EXPECT_EQ(view.page, 2);
    form.Button3Click();
    form.Button4Click();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"close", "terminate"}));
}

// With numberCart at 2 the first answer raises the count to 1 and shows page 1. The second
// completes the batch, which sets the count back to 0 and asks the window to close, although the
// deck has four cards.
TEST_F(WindowTest, AnswersCountTheBatchAndItsEndClosesTheWindow) {
    testsupport::DeckPlan plan = testsupport::DeckPlan::basic(4);
    plan.settings.front().numberCart = "2";
    connect(plan);
    form.BitBtn1Click();
    EXPECT_EQ(view.texts["Count"], "1");
    EXPECT_EQ(view.page, 1);
    form.BitBtn2Click();
    EXPECT_EQ(view.texts["Count"], "0");
    EXPECT_EQ(view.calls, std::vector<std::string>{"close"});
    EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(WindowTest, AnsweringWithoutACardDatabaseShowsTheError) {
    form.BitBtn1Click();
    EXPECT_EQ(prompts.errors.size(), 1u);
    // A label never written would read as an empty string, so "0" shows that the form did set it.
    EXPECT_EQ(view.texts["Count"], "0");
}

// The fake answers no by default, so this covers the question and a refusal without an error, not
// the renumbering.
TEST_F(WindowTest, RenumberingAsksFirst) {
    connect(testsupport::DeckPlan::basic(3));
    form.Button6Click();
    EXPECT_EQ(prompts.confirmations, std::vector<std::string>{"Confirm|Are you confirm to set all time?"});
    EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(WindowTest, AMessageTickShowsAMessageOfTheDeck) {
    testsupport::DeckPlan plan = testsupport::DeckPlan::basic(2);
    // With a single message the text shown is certain, however the form picks one.
    plan.messages = {"only message"};
    connect(plan);
    form.Timer1Timer();
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons.front().title, "كوتاه پيام ...");
    EXPECT_EQ(tray.balloons.front().text, "only message");
    EXPECT_EQ(tray.balloons.front().icon, BalloonIcon::None);
}

} // namespace
} // namespace varzelun::window
