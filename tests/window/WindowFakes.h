// Stand-ins for a front end: a view, a tray, timers and prompts that record what the handlers ask of
// them and answer as set in advance.
#pragma once

#include "window/CardsPane.h"
#include "window/FormView.h"
#include "window/Prompts.h"
#include "window/Timer.h"
#include "window/Tray.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace varzelun::window::testing {

// The fakes keep their state in public members: a test sets the answers before it calls a handler
// and reads the records afterwards. Window actions are listed in order, while page, texts and
// enabled states hold only the latest value. Nothing happens by itself: timers do not tick and a
// requested close does not call the form back. Records are never cleared, so a second look in the
// same test also sees the earlier entries.
class FakeView final : public FormView {
public:
    int page = 0;
    // Names of the checked boxes; a box not in the set is unchecked.
    std::set<std::string> checked;
    std::map<std::string, bool> enabled;
    std::map<std::string, std::string> texts;
    bool minimizable = true;
    std::vector<std::string> calls; // "place", "restore", "front", "hide", "minimize", "close", "terminate"

    void showPage(review::Page shown) override { page = static_cast<int>(shown); }
    // Only noted. A test that wants the close handled calls FormClose itself.
    void requestClose() override { calls.emplace_back("close"); }
    int pageIndex() const override { return page; }
    bool isChecked(const char* box) const override { return checked.contains(box); }
    void setEnabled(const char* control, bool on) override { enabled[control] = on; }
    void setText(const char* control, const std::string& text) override { texts[control] = text; }
    void placeOnScreen() override { calls.emplace_back("place"); }
    void restore() override { calls.emplace_back("restore"); }
    void bringToFront() override { calls.emplace_back("front"); }
    void hideToTray() override { calls.emplace_back("hide"); }
    void minimize() override { calls.emplace_back("minimize"); }
    bool canMinimize() const override { return minimizable; }
    void terminate() override { calls.emplace_back("terminate"); }
    // This front end has no cards pane, so code that asks for one must accept null.
    CardsPane* cardsPane() override { return nullptr; }
};

// The arguments of one showBalloon call, unchanged, so line breaks are still as the form wrote
// them.
struct Balloon {
    std::string title;
    std::string text;
    BalloonIcon icon;
    int seconds;
};

class FakeTray final : public Tray {
public:
    bool isAvailable = true;
    // Empty until the form sets it, which lets a test see that connecting stopped before the hint.
    std::string hint;
    bool cycling = false;
    int iconIndex = 0;
    std::vector<Balloon> balloons;
    int hides = 0;

    bool available() const override { return isAvailable; }
    void setHint(const std::string& text) override { hint = text; }
    // Turning cycling on starts again at the first icon. Turning it off keeps the current index,
    // so a handler that wants the first icon back must ask for it.
    void setCycleIcons(bool on) override {
        cycling = on;
        if (on)
            iconIndex = 0;
    }
    void setIconIndex(int index) override { iconIndex = index; }
    void showBalloon(const std::string& title, const std::string& text, BalloonIcon icon, int seconds) override {
        balloons.push_back({title, text, icon, seconds});
    }
    // Counts the calls only; the balloons shown so far stay in the list.
    void hideBalloon() override { ++hides; }
};

// Holds the last settings and never ticks. The interval and the enabled flag are independent:
// setting one leaves the other as it was.
class FakeTimer final : public Timer {
public:
    std::uint32_t interval = 0;
    bool enabled = false;
    void setInterval(std::uint32_t milliseconds) override { interval = milliseconds; }
    void setEnabled(bool on) override { enabled = on; }
};

class FakePrompts final : public Prompts {
public:
    std::deque<std::string> fileAnswers; // taken from the front; none left cancels
    std::vector<std::string> folders;
    std::vector<std::string> filters;
    // The default is to refuse, so a test must set this to true to get past a question.
    bool confirmAnswer = false;
    std::vector<std::string> confirmations; // "caption|text"
    std::vector<std::string> errors;        // "caption|text"

    // The request is recorded before the answer is looked up, so a cancelled dialog also leaves
    // its folder and filter.
    std::string chooseFile(const std::string& folder, const std::string& filter) override {
        folders.push_back(folder);
        filters.push_back(filter);
        if (fileAnswers.empty())
            return {};
        // A copy, because pop_front destroys the element that front() refers to.
        std::string answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    bool confirm(const std::string& caption, const std::string& text) override {
        confirmations.push_back(caption + "|" + text);
        return confirmAnswer;
    }
    // Returns at once, so the handler runs on to its end and a test can count the errors
    // afterwards.
    void showError(const std::string& caption, const std::string& text) override {
        errors.push_back(caption + "|" + text);
    }
};

} // namespace varzelun::window::testing
