/*
 * Orders two texts by sort keys built afresh on each call, with a fallback for texts that have no
 * key.
 */
#include "TextKeyCollation.h"

#include "jet/IndexKey.h"

#include <optional>
#include <string>

namespace varzelun::database {

namespace {

std::optional<std::string> keyOf(std::string_view text) {
    try {
        return jet::generalTextKey(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

int TextKeyCollation::compare(std::string_view a, std::string_view b) {
    const auto left = keyOf(a);
    const auto right = keyOf(b);
    if (left && right) {
        return sign(left->compare(*right));
    }
    // Keyless texts form a group of their own, because comparing keys in some pairs and raw bytes
    // in others could give a cyclic order, which a sort cannot use.
    if (left || right) {
        return left ? -1 : 1;
    }
    return sign(a.compare(b));
}

int TextKeyCollation::compare(void* /*context*/, int leftSize, const void* left, int rightSize, const void* right) {
    // The sizes bound the views, since SQLite does not promise a terminating zero.
    return compare(std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftSize)),
                   std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightSize)));
}

} // namespace varzelun::database
