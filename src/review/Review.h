// The review logic: answering cards in batches, renumbering the due keys, picking a short message.
// It reaches the window only through ReviewWindow, which the desktop program implements and tests
// and the deck tool replace.
#pragma once

#include "database/CardDatabase.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace varzelun::review {

// Run-time integer conversion: optional leading blanks, optional sign, decimal digits or hexadecimal
// after "$", "x", "X", "0x", "0X"; must fit in 32 bits. Throws "'<text>' is not a valid integer value".
std::int32_t strToInt(std::string_view text);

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

    bool fastMode = false;   // the check box "speed"
    int batchCounter() const { return m_counter; }

    void UpdateQB();
    void Update_Next(std::int32_t step);
    void BitBtn1Click(); // answer right
    void BitBtn2Click(); // answer wrong
    // Renumbers every card's ltime in alphabetical order, then reloads the due order; the caller asks first.
    void renumber();

private:
    database::CardDatabase& m_db;
    ReviewWindow& m_window;
    int m_counter = 0;
};

// Picks a short message: each of the k messages equally likely; seeded afresh unless a seed is given.
class MessagePicker {
public:
    MessagePicker();
    explicit MessagePicker(std::uint32_t seed);
    // Reopens PayamT with the message list and returns the picked Jomle (empty when there is none).
    std::string pick(database::CardDatabase& database);

private:
    std::mt19937 m_generator;
};

} // namespace varzelun::review
