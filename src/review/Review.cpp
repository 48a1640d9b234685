// Answering and renumbering (see Review.h); the numbered steps below are the order the window relies on.
#include "review/Review.h"

#include "deck/WholeNumber.h"
#include "jet/Error.h"

#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::review {

namespace {

constexpr const char* NumberCartColumn = "NumberCart";
constexpr const char* IdColumn = "ID";

// step + counter in 32 bits; a sum outside them would schedule the card somewhere absurd, so it fails.
std::int32_t addChecked(std::int32_t step, int counter) {
    const long long sum = static_cast<long long>(step) + counter;
    if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max()) {
        throw Error("Integer overflow");
    }
    return static_cast<std::int32_t>(sum);
}

} // namespace

Review::Review(database::CardDatabase& database, ReviewWindow& window) : m_db(database), m_window(window) {}

void Review::readCardsWhenShown() {
    m_db.QBT.keepOnly(IdColumn, {IdColumn, database::DueKeyColumn});
}

void Review::UpdateQB() {
    m_removed.clear();
    m_db.ADOC.followPath();
    m_db.QBT.reopen(database::DueOrderStatement);
    m_generation = m_db.ADOC.fileGeneration();
}

void Review::followDeck() {
    m_db.ADOC.followPath();
    if (m_counter == 0 && m_db.QBT.active() && m_db.ADOC.fileGeneration() != m_generation) {
        UpdateQB();
        return;
    }
    m_db.QBT.refreshRow();
    skipRemoved();
}

bool Review::passOver() const {
    if (m_db.QBT.currentRowGone()) {
        return true;
    }
    if (m_removed.empty()) {
        return false;
    }
    const auto id = deck::parseInteger(m_db.QBT.fieldText(IdColumn));
    return id && m_removed.count(*id) != 0;
}

bool Review::skipRemoved() {
    if (!m_db.QBT.active()) {
        return false;
    }
    bool moved = false;
    while (!m_db.QBT.eof() && passOver()) {
        m_db.QBT.next();
        moved = true;
    }
    // next() stays on the last card: when that one is to be passed over too, the file holds no card
    // of the order after the current one, and a reload shows what it holds now.
    if (passOver()) {
        UpdateQB();
        moved = true;
    }
    return moved;
}

bool Review::cardRemoved(std::int64_t cardId) {
    m_removed.insert(cardId);
    return skipRemoved();
}

void Review::cardRestored(std::int64_t cardId) {
    m_removed.erase(cardId);
}

void Review::answerRight() {
    Update_Next(m_db.QBT.recordCount());
}

void Review::answerWrong() {
    Update_Next(strToInt(m_db.SetT.fieldText(NumberCartColumn)));
}

// The order of the steps decides what stays done when one fails: the page "Default" is shown first
// and the counter is written last, so a failure leaves the window on "Default" and the counter at
// its old value, with the card's update (step 4) kept in the file once it has run.
void Review::Update_Next(std::int32_t step) {
    // 1. Leave the card's page while it is rescheduled.
    m_window.showPage(Page::Default);
    // 2.-3. The amount grows with the answers already given in this batch.
    int answers = m_counter;
    const std::int32_t value = addChecked(step, answers);
    // 4. Write the new due key of the current card and sync it to disk; it stays written whatever
    //    fails later. Normal mode adds the amount to the key the file holds at the moment of the
    //    write (an empty key counts as 0), fast mode sets it: a key another program changed since the
    //    reload is answered on, not refused. A card another program removed is not written, and the
    //    batch goes on past it as for any other answer. The open due order does not change, so the
    //    batch keeps walking it.
    m_db.answerCard(m_db.QBT.fieldText(IdColumn), value, !fastMode);
    m_db.flush();
    // 5. Count the answer.
    ++answers;
    // 6. The batch size is read afresh; the answer that reaches it ends the batch.
    if (answers < strToInt(m_db.SetT.fieldText(NumberCartColumn))) {
        m_db.QBT.next();
        skipRemoved();
        m_window.showPage(Page::Word);
    } else {
        UpdateQB();
        m_window.requestClose();
        answers = 0;
    }
    // 7. Only a completed answer moves the counter.
    m_counter = answers;
}

// Steps 2 to 5 of the renumbering (step 1, the confirmation, is the caller's). The new keys of step 4
// are written together, one write per page, then synced to disk once. A failing card stops the
// numbering: the cards numbered before it are written and keep their new keys, and QBT stays in
// alphabetical order, since the reload of step 5 does not run.
void Review::renumber() {
    database::DataSet& cards = m_db.QBT;
    // 2. Alphabetical order.
    cards.reopen(database::AlphabeticalStatement);
    // 3. How many cards that is: the IDs of all of them, in that order (as numbers when the data set
    //    has them so, which spares writing and reading a text for each).
    std::optional<jet::LargeVector<std::optional<std::int64_t>>> cardNumbers = cards.columnIntegers(IdColumn);
    jet::LargeVector<std::string> cardIds;
    if (!cardNumbers) {
        cardIds = cards.columnTexts(IdColumn);
    }
    // 4. Number them 1..count in that order; a failure leaves QBT on the card that failed.
    std::size_t written = 0;
    try {
        if (cardNumbers) {
            m_db.setDueKeys(*cardNumbers, 1, written);
        } else {
            m_db.setDueKeys(cardIds, 1, written);
        }
    } catch (...) {
        for (std::size_t place = 0; place < written; ++place) {
            cards.next();
        }
        try {
            m_db.flush();
        } catch (const std::exception&) {
            // The failing card is the one the user must hear about.
        }
        throw;
    }
    m_db.flush();
    // Their memory serves the reading below.
    cardNumbers.reset();
    cardIds = {};
    // 5. Back to due order, which now equals the alphabetical order.
    UpdateQB();
}

} // namespace varzelun::review
