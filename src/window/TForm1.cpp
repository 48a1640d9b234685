#include "window/TForm1.h"

#include "window/BoundFields.h"
#include "window/CardsPane.h"
#include "window/ErrorGuard.h"
#include "window/Period.h"

#include "jet/Database.h"
#include "jet/LargeAllocator.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace varzelun::window {

namespace {

constexpr int BalloonSeconds = 10;

// Paths are UTF-8 in the window's texts and in the card database layer.
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

TForm1::TForm1(FormView& view, Tray& tray, Timer& reviewTimer, Timer& messageTimer, Prompts& prompts)
    : SQLM(database::ConnectionTemplate), m_view(view), m_tray(tray), m_timer(reviewTimer), m_timer1(messageTimer),
      m_prompts(prompts), m_database(std::make_unique<database::CardDatabase>()), m_review(*m_database, *this) {
    // Binding registers each column with its data set, which checks it at every opening.
    for (const BoundField& field : BoundFields) {
        database::DataSet& dataSet = dataSetOf(field.dataSet);
        dataSet.bindField(field.control, field.column);
        m_view.setText(field.control, dataSet.fieldText(field.column));
    }
    // The program holds the due order while it waits in the tray: only what the batch needs of each card.
    m_review.readCardsWhenShown();
    m_database->SetT.addListener(this);
    m_database->QBT.addListener(this);
    m_database->PayamT.addListener(this);
}

TForm1::~TForm1() {
    m_database->SetT.removeListener(this);
    m_database->QBT.removeListener(this);
    m_database->PayamT.removeListener(this);
}

database::DataSet& TForm1::dataSetOf(BoundSet which) {
    switch (which) {
    case BoundSet::SetT:
        return m_database->SetT;
    case BoundSet::QBT:
        return m_database->QBT;
    case BoundSet::PayamT:
        break;
    }
    return m_database->PayamT;
}

void TForm1::dataSetChanged(const database::DataSet& dataSet) {
    for (const BoundField& field : BoundFields) {
        if (&dataSetOf(field.dataSet) == &dataSet)
            m_view.setText(field.control, dataSet.fieldText(field.column));
    }
}

void TForm1::guarded(const std::function<void()>& body) {
    guard(m_prompts, body);
    tellReplacedDeck();
    // A reload or a renumbering keeps its large buffers for a next reading; the program now waits
    // in the tray, so they go back.
    jet::releaseKeptLarge();
}

void TForm1::showCounter() {
    m_view.setText("Count", std::to_string(m_review.batchCounter()));
}

void TForm1::FormShow() {
    guarded([this] {
        m_view.placeOnScreen();
        m_tray.setHint(Caption);
        m_view.showPage(review::Page::Default);
    });
}

void TForm1::FormClose() {
    guarded([this] {
        // Without a tray the icon could not bring a hidden window back: minimise to the taskbar instead.
        // Where nothing can minimise it the window hides all the same, and a later start, the cards
        // window's menu entry or the next reminder brings it back.
        if (!m_tray.available() && m_view.canMinimize())
            m_view.minimize();
        else
            m_view.hideToTray();
    });
}

// Connecting, in this order; a failing step stops here and leaves the earlier ones done:
// 1. the file dialog (cancel: nothing changes), 2. open the card database, 3. load the due order,
// 4. arm the review timer, 5. enable the commands, 6. arm the message timer, 7. the tray hint.
// So a bad CycleTime leaves the database open and the due order loaded, but timers, controls and
// hint as they were; a bad CyclePayam leaves only the message timer and the hint as they were.
void TForm1::Button1Click() {
    guarded([this] {
        // The current directory may be gone (removed by another program): the dialog then starts
        // where its toolkit chooses, and the chosen path is taken as it is.
        std::error_code unknown;
        const std::filesystem::path folder = std::filesystem::current_path(unknown);
        const std::string path = m_prompts.chooseFile(unknown ? std::string() : utf8Of(folder), "بانك اكسس (*.mdb)");
        if (path.empty())
            return;
        std::filesystem::path chosen = std::filesystem::absolute(pathOf(path), unknown);
        chosen = unknown ? pathOf(path) : chosen.lexically_normal();
        // The next dialog opens in the folder of this file.
        std::error_code ignored;
        std::filesystem::current_path(chosen.parent_path(), ignored);

        connectDatabase(utf8Of(chosen));
    });
}

void TForm1::connectDatabase(const std::string& path) {
    database::CardDatabase& db = *m_database;
    // The cards window lets go of the connection's engine before it goes down, and reads the new deck after.
    if (CardsPane* cards = m_view.cardsPane())
        cards->closeDeck();
    m_connectedPath.clear();
    m_toldGeneration = 0;
    {
        // The settings and the due order of one state of the file; nothing else happens meanwhile.
        const auto reading = db.openCardDatabase(SQLM, path);
        m_connectedPath = path;
        m_review.UpdateQB();
    }
    if (CardsPane* cards = m_view.cardsPane())
        guarded([cards] { cards->openDeck(); });

    m_timer.setInterval(periodFromMinutes(review::strToInt(db.SetT.fieldText("CycleTime")), "CycleTime"));
    m_timer.setEnabled(true);

    for (const char* control : ConnectedControls)
        m_view.setEnabled(control, true);

    m_timer1.setInterval(periodFromMinutes(review::strToInt(db.SetT.fieldText("CyclePayam")), "CyclePayam"));
    m_timer1.setEnabled(true);

    m_tray.setHint(std::string(ApplicationTitle) + " : " + db.SetT.fieldText("BName"));
}

void TForm1::Button2Click() {
    guarded([this] { m_view.showPage(review::Page::Mean); });
}

void TForm1::Button3Click() {
    guarded([this] { m_view.requestClose(); });
}

void TForm1::Button4Click() {
    Exit1Click();
}

void TForm1::Button5Click() {
    guarded([this] { m_view.showPage(review::Page::Word); });
}

void TForm1::Button6Click() {
    guarded([this] {
        if (!m_prompts.confirm("Confirm", "Are you confirm to set all time?"))
            return;
        m_review.renumber();
    });
    if (CardsPane* cards = m_view.cardsPane())
        guarded([cards] { cards->reloadCards(); });
}

void TForm1::BitBtn1Click() {
    guarded([this] {
        m_review.fastMode = m_view.isChecked("speed");
        m_review.answerRight();
    });
    showCounter();
}

void TForm1::BitBtn2Click() {
    guarded([this] {
        m_review.fastMode = m_view.isChecked("speed");
        m_review.answerWrong();
    });
    showCounter();
}

void TForm1::Show1Click() {
    guarded([this] {
        m_view.restore();
        m_tray.setCycleIcons(false);
        m_tray.setIconIndex(0);
    });
}

// The review shows the card as the file now holds it when the cards window changed the current card.
void TForm1::cardChanged(std::int64_t id) {
    if (m_database->QBT.fieldText("ID") != std::to_string(id) || !m_database->ADOC.connected())
        return;
    guarded([&] {
        const jet::Database& engine = m_database->ADOC.engine();
        const jet::Table& book = engine.table(database::CardTable);
        const std::size_t idColumn = book.columnIndex("ID");
        for (auto cursor = engine.scan(book); cursor.next();) {
            if (cursor.isNull(idColumn) || cursor.value(idColumn).integer != id)
                continue;
            for (const BoundField& field : BoundFields) {
                if (field.dataSet != BoundSet::QBT)
                    continue;
                const auto at = book.findColumn(field.column);
                m_view.setText(field.control, at ? cursor.displayText(*at) : std::string());
            }
            return;
        }
    });
}

void TForm1::cardRemoved(std::int64_t id) {
    guarded([&] {
        if (m_review.cardRemoved(id) && m_view.pageIndex() == static_cast<int>(review::Page::Mean))
            m_view.showPage(review::Page::Word);
    });
}

void TForm1::cardRestored(std::int64_t id) {
    m_review.cardRestored(id);
    tellReplacedDeck();
}

void TForm1::followDeck() {
    m_review.followDeck();
    tellReplacedDeck();
}

void TForm1::tellReplacedDeck() {
    const std::uint64_t generation = m_database->ADOC.fileGeneration();
    if (generation == m_toldGeneration)
        return;
    m_toldGeneration = generation;
    const std::string message = "The card database " + m_connectedPath +
                                " was replaced by another copy (another program put it in its place); the program "
                                "goes on with that copy.";
    m_tray.showBalloon(ApplicationTitle, message, BalloonIcon::Information, BalloonSeconds);
    if (CardsPane* cards = m_view.cardsPane())
        cards->showStatus(message);
}

void TForm1::CoolTrayIcon1DblClick() {
    Show1Click();
}

void TForm1::CoolTrayIcon1BalloonHintClick() {
    guarded([this] { m_tray.hideBalloon(); });
    Show1Click();
}

void TForm1::Exit1Click() {
    guarded([this] { m_view.terminate(); });
}

// The review reminder: page "Word" with the current card; then either the window comes up at once
// ("نمايش فرم" checked, or no tray to blink in), or the icon blinks and a balloon announces cards.
void TForm1::TimerTimer() {
    guarded([this] {
        // A batch that starts now shows the cards of the file now at the deck's path.
        m_review.followDeck();
        // "Cards are ready" about a deck without cards would be wrong: the reminder waits for the
        // first card, which the cards window or another program may have added since the due order
        // was read.
        database::DataSet& due = m_database->QBT;
        if (due.active() && due.recordCount() == 0)
            m_review.UpdateQB();
        if (!due.active() || due.recordCount() == 0)
            return;
        m_view.showPage(review::Page::Word);
        if (m_view.isChecked("ViewF") || !m_tray.available()) {
            m_view.restore();
            // The window pops up: in front of the program's other windows (the cards window) that may
            // cover it, with the focus; without a tray nothing else announces the reminder.
            m_view.bringToFront();
            return;
        }
        m_tray.setCycleIcons(true);
        m_tray.showBalloon("نمايش كلمه", "كارت هايي آماده نمايش است\rلطفا كليك كنيد", BalloonIcon::Information,
                           BalloonSeconds);
    });
}

void TForm1::Timer1Timer() {
    guarded([this] {
        const std::string message = m_picker.pick(*m_database);
        m_tray.showBalloon("كوتاه پيام ...", message, BalloonIcon::None, BalloonSeconds);
    });
}

} // namespace varzelun::window
