// The review logic: answering cards in batches, renumbering the due keys, picking a short message.
// It reaches the window only through ReviewWindow, which the desktop program implements and tests
// and the deck tool replace.
//
//   review::Review review(cardDatabase, window);
//   review.UpdateQB();      // after connecting: the current card is the first due card
//   review.answerRight();  // the user knew it
//   review.answerWrong();  // the user did not
//
// Every failure throws varzelun::Error with the text the user reads; what the steps before the
// failing one did stays done (see Update_Next and renumber).
#pragma once

#include "database/CardDatabase.h"
#include "review/IntegerConversion.h"
#include "review/MessagePicker.h"

#include <cstdint>
#include <set>

namespace varzelun::review {

// Page indexes of the main window.
enum class Page { Default = 0, Word = 1, Mean = 2 };

class ReviewWindow {
public:
    virtual ~ReviewWindow() = default;
    virtual void showPage(Page page) = 0;
    virtual void requestClose() = 0; // hides the window to the notification area
};

class Review {
public:
    Review(database::CardDatabase& database, ReviewWindow& window);

    bool fastMode = false; // the check box "speed": set the due key instead of raising it
    // Answers given in the current batch; 0 at start and after a batch ends.
    int batchCounter() const { return m_counter; }

    // Has the due order keep, for each card, only its ID and due key (ltime) as of the last reload;
    // the card's other fields are read from the file, found by its ID, when it becomes the current
    // card (DataSet::keepOnly). For a program that holds the due order for hours, as the desktop
    // program does in the tray, rather than one that reads every card once. Takes effect at the next
    // reload.
    void readCardsWhenShown();

    // Reloads the due order into QBT from the file now at the deck's path (another copy put there
    // by another program is followed first: Connection::followPath); the current card becomes the
    // first due card.
    void UpdateQB();
    // Follows the deck to the file now at its path. When the due order was read from another file
    // and no batch is under way, it is reloaded now; during a batch its cards keep being answered by
    // their IDs in the file at the path, and the batch's end reloads it. Otherwise the current card's
    // fields are read again (readCardsWhenShown), for the window about to show it.
    void followDeck();
    // Reschedules the current card by `step` plus the batch counter and advances the batch; a card
    // that another program removed meanwhile is passed over unwritten, and so is, with
    // readCardsWhenShown, a next card found removed when it is read; when no card after it is left,
    // the due order is reloaded.
    void Update_Next(std::int32_t step);
    // Answer right: the step is the number of cards the last reload returned.
    void answerRight();
    // Answer wrong: the step is the setting NumberCart, converted before anything is done.
    void answerWrong();
    // Sets every card's ltime to its place in alphabetical order (1, 2, ...), then reloads the due
    // order. The caller asks the user first. The batch counter is left alone.
    void renumber();

    // The card `cardId` was removed from the deck (by the cards window): the batch passes over it
    // instead of showing it. When it is the current card the next card not removed becomes current
    // at once, and the result is true. The next reload of the due order forgets removed cards.
    bool cardRemoved(std::int64_t cardId);
    // The card was put back: the batch shows it again when it comes.
    void cardRestored(std::int64_t cardId);

private:
    // Whether the current card is to be passed over: removed by the cards window, or found gone from
    // the file (readCardsWhenShown).
    bool passOver() const;
    // Moves QBT past the cards to pass over; when the last card is one, reloads the due order, which
    // holds none of them. True when it moved.
    bool skipRemoved();

    database::CardDatabase& m_db;
    ReviewWindow& m_window;
    int m_counter = 0;
    std::set<std::int64_t> m_removed;
    std::uint64_t m_generation = 0; // Connection::fileGeneration when the due order was read
};

} // namespace varzelun::review
