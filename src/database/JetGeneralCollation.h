// The text order of Jet's "General" sort order, as the SQL layer's collation JETGENERAL: case is
// ignored, accents count after the letters, and hyphens, apostrophes and control characters count
// only to break ties (after the same text without them: "coop" < "co-op" < "cop").
//
//   JetGeneralCollation collation;
//   collation.compare("co-op", "Coop"); // > 0
//
// Text is compared by ICU (root order with a few of Jet's expansions, strength secondary,
// punctuation significant) after the ignorable characters are taken out; the characters taken out,
// as (position, code) pairs, break ties. Pure ASCII text goes through a rank table taken from the
// same collator, which gives the same order without calling ICU.
//
// Not thread-safe: compare() reuses scratch buffers. One instance per SQL connection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct UCollator;

namespace varzelun::database {

class JetGeneralCollation {
public:
    // The name under which the SQL layer knows the collation.
    static constexpr const char* SqlName = "JETGENERAL";

    // Throws varzelun::Error when ICU cannot build the collator.
    JetGeneralCollation();
    ~JetGeneralCollation();
    JetGeneralCollation(const JetGeneralCollation&) = delete;
    JetGeneralCollation& operator=(const JetGeneralCollation&) = delete;

    // <0, 0 or >0 as `a` sorts before, equal to or after `b`. Both are UTF-8; ill-formed bytes
    // compare as U+FFFD.
    int compare(std::string_view a, std::string_view b) const;
    // The same order computed through ICU for every text, ASCII included: the reference that the
    // ASCII rank table must agree with.
    int compareWithIcu(std::string_view a, std::string_view b) const;

    // For pure ASCII text, a number whose order agrees with compare(): a smaller number means the
    // text sorts first; equal numbers decide nothing. nullopt for other text.
    std::optional<std::uint64_t> asciiPrefixKey(std::string_view text) const;

    // True for the characters that count only as tie-breakers.
    static bool isTieBreaker(char32_t c);

private:
    struct Stripped {
        std::string text;                                        // UTF-8 without the tie-breakers
        std::vector<std::pair<std::uint32_t, char32_t>> removed; // (position in `text`, character)
    };
    static void strip(std::string_view text, Stripped& out);
    int compareAscii(std::string_view a, std::string_view b) const;

    UCollator* m_collator = nullptr;
    // Rank of each ASCII character in the collator's order; equal ranks for letters that differ only
    // in case. Tie-breaker characters have rank 0.
    std::array<std::uint8_t, 128> m_asciiRank{};
    mutable Stripped m_left;
    mutable Stripped m_right;
};

} // namespace varzelun::database
