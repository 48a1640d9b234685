// Decimal whole numbers (WholeNumber.h).
#include "deck/WholeNumber.h"

#include <charconv>

namespace varzelun::deck {

// std::from_chars takes a minus but no plus, so one plus is stripped first and "+-5" refused. All
// the text must be used: "12 ", "1.5" and numbers past 64 bits give nullopt.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace varzelun::deck
