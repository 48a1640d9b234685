// Picks the short message that the message balloon shows: every message of the list is equally
// likely. A picker made without a seed draws its seed from the system, so every run differs; tests
// pass a fixed seed.
#pragma once

#include "database/CardDatabase.h"

#include <cstdint>
#include <random>
#include <string>

namespace varzelun::review {

class MessagePicker {
public:
    MessagePicker();
    explicit MessagePicker(std::uint32_t seed);

    // Reopens PayamT with the message list and returns the Jomle text of a random row, or an empty
    // text when the list is empty (the balloon then shows nothing). A failing reopening throws.
    std::string pick(database::CardDatabase& database);

private:
    std::mt19937 m_generator;
};

} // namespace varzelun::review
