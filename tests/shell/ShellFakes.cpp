/*
 * Drives the hand-moved clock and writes, reads and compares decks on disk. Alarms enter
 * themselves in the clock's list when built and leave it when destroyed; advance() picks the
 * earliest due alarm from that list, moves the time to it and rings it. The remaining functions
 * write a deck through the test support builder, read a card's ltime back from the file, and turn
 * an exception's message or a file's bytes into values a test can compare.
 */
#include "ShellFakes.h"

#include <QFile>

#include "jet/Database.h"
#include "support/DeckBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varzelun::shell::testing {

class ManualClock::ManualAlarm final : public Alarm {
public:
    explicit ManualAlarm(ManualClock& clock) : m_clock(clock) { m_clock.m_alarms.push_back(this); }
    ~ManualAlarm() override { std::erase(m_clock.m_alarms, this); }

    // A wait the system's alarms cannot make is a fault of the caller.
    void start(std::int64_t milliseconds) override {
        if (milliseconds < 0 || milliseconds > MaxWait)
            throw std::logic_error("an alarm set to " + std::to_string(milliseconds) + " ms");
        // now() counts 1000000 to the millisecond, so start(20) at time 0 gives due 20000000.
        // Starting an active alarm again replaces its moment and its place among equals.
        due = m_clock.m_now + milliseconds * 1000000;
        order = ++m_clock.m_setCount;
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void ring() {
        // Cleared before the signal, so a slot that starts the alarm again leaves it active.
        active = false;
        emit rang();
    }

    std::int64_t due = 0;
    std::uint64_t order = 0;
    bool active = false;

private:
    ManualClock& m_clock;
};

std::unique_ptr<Alarm> ManualClock::makeAlarm() {
    return std::make_unique<ManualAlarm>(*this);
}

void ManualClock::advance(std::int64_t milliseconds) {
    const std::int64_t end = m_now + milliseconds * 1000000;
    // The list is searched afresh after each ring, because a slot may have started, stopped, added
    // or removed alarms.
    for (;;) {
        ManualAlarm* next = nullptr;
        for (ManualAlarm* alarm : m_alarms) {
            if (alarm->active && alarm->due <= end &&
                (next == nullptr || alarm->due < next->due || (alarm->due == next->due && alarm->order < next->order)))
                next = alarm;
        }
        if (next == nullptr)
            break;
        // After standStill() a due moment can lie behind m_now; the time must not run backwards to
        // it.
        m_now = std::max(m_now, next->due);
        next->ring();
    }
    m_now = end;
}

void writeDeck(const std::string& path, const Deck& deck) {
    testsupport::DeckPlan plan;
    for (const Card& card : deck.cards)
        plan.cards.push_back({card.word, card.ltime, card.meaning, "syn", "def", "ant", std::nullopt});
    plan.settings = {{deck.bname, deck.cycleTime, deck.numberCart, deck.cyclePayam}};
    plan.messages = deck.messages;
    plan.settingType = testsupport::SettingType::Text;
    plan.bNameLength = 50;
    plan.memo = {"meaning"};
    plan.uniqueWord = deck.uniqueWord;
    if (!deck.withPayam)
        plan.omit = {"payam"};
    testsupport::writeDeck(path, plan);
}

std::int64_t ltimeOf(const std::string& path, const std::string& word) {
    auto database = jet::Database::open(path, jet::OpenMode::ReadOnly);
    const jet::Table& book = database->table("book");
    const std::size_t wordColumn = book.columnIndex("Word");
    const std::size_t ltimeColumn = book.columnIndex("ltime");
    for (auto cursor = database->scan(book); cursor.next();) {
        if (cursor.displayText(wordColumn) == word)
            return cursor.value(ltimeColumn).integer;
    }
    throw std::runtime_error("no card " + word);
}

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    return QStringLiteral("(no error)");
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace varzelun::shell::testing
