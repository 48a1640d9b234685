// The behaviour of the main window `TForm1` and its tray, written once for every front end: the
// handlers of the window's commands, the tray's events and the two timers, with the card database,
// the review and the bound controls they work on.
//
// A front end builds the widgets, implements FormView, Tray, Timer and Prompts over them, and calls
// the handler of each event; the handlers never throw (each runs inside guard(), ErrorGuard.h).
//
//   window::TForm1 form(view, tray, timer, timer1, prompts);
//   form.FormShow();          // the window is shown for the first time
//   form.Button1Click();      // "اتصال به بانك"
//   form.TimerTimer();        // a tick of `Timer`
#pragma once

#include "window/BoundFields.h"
#include "window/FormView.h"
#include "window/Prompts.h"
#include "window/Timer.h"
#include "window/Tray.h"

#include "database/CardDatabase.h"
#include "database/DataSet.h"
#include "review/Review.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace varzelun::window {

// The window's caption, also the tray hint until a deck is connected.
inline constexpr const char* Caption = "Varzelun - Dorvastik";
// The controls that stay disabled until a card database is connected; nothing disables them again.
inline constexpr const char* ConnectedControls[] = {"Label1", "Label2", "Label6", "Button3", "Button5", "Button6"};

class TForm1 final : public review::ReviewWindow, private database::DataSetListener {
public:
    // Everything handed in outlives the form. The bound controls show their (empty) texts at once.
    TForm1(FormView& view, Tray& tray, Timer& reviewTimer, Timer& messageTimer, Prompts& prompts);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // review::ReviewWindow
    void showPage(review::Page page) override { m_view.showPage(page); }
    void requestClose() override { m_view.requestClose(); }

    database::CardDatabase& cardDatabase() { return *m_database; }
    review::Review& review() { return m_review; }
    // The deck connected last (absolute), empty when none.
    const std::string& connectedPath() const { return m_connectedPath; }

    // Steps 2 to 7 of connecting (Button1Click) for the file at `path`; throws where a step fails.
    void connectDatabase(const std::string& path);
    // The cards window changed, removed or put back the card `id`.
    void cardChanged(std::int64_t id);
    void cardRemoved(std::int64_t id);
    void cardRestored(std::int64_t id);
    // Goes on with the file now at the deck's path when another copy was put there, and tells the
    // user once. Throws as Connection::followPath does.
    void followDeck();
    // Runs `body` as a handler: failures end in the error box, then the user hears of a replaced deck.
    void guarded(const std::function<void()>& body);

    void FormShow();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void Show1Click();
    void CoolTrayIcon1DblClick();
    void CoolTrayIcon1BalloonHintClick();
    void Exit1Click();
    void TimerTimer();
    void Timer1Timer();

    // The connection template of `SQLM`.
    const std::string SQLM;

private:
    void dataSetChanged(const database::DataSet& dataSet) override;
    database::DataSet& dataSetOf(BoundSet which);
    void showCounter();
    // Tells the user, once per switch, that the engine went on with another copy of the deck put at
    // its path (by a write or a reload, whichever came first).
    void tellReplacedDeck();

    FormView& m_view;
    Tray& m_tray;
    Timer& m_timer;
    Timer& m_timer1;
    Prompts& m_prompts;
    std::unique_ptr<database::CardDatabase> m_database;
    review::Review m_review;
    review::MessagePicker m_picker;
    std::string m_connectedPath;
    // The connection's file generation the user was last told of.
    std::uint64_t m_toldGeneration = 0;
};

} // namespace varzelun::window
