// Repeated words of a deck (RepeatedWords.h): keyed by a hash of the folded word, sorted, and only
// the runs of equal hashes looked at again, so a million cards cost one scan and one sort.
#include "deck/RepeatedWords.h"

#include "jet/WriterText.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace varzelun::deck {

namespace {

char32_t folded(char32_t c) {
    switch (c) {
    case 0x0643: // Arabic kaf
        return 0x06A9;
    case 0x064A: // Arabic yeh
    case 0x0649: // alef maksura
        return 0x06CC;
    case 0x0178: // Latin capital Y with diaeresis
        return 0x00FF;
    case 0x03C2: // Greek final sigma
        return 0x03C3;
    default:
        break;
    }
    if (c >= 'A' && c <= 'Z') {
        return c + 0x20;
    }
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) {
        return c + 0x20;
    }
    // Latin Extended-A: capital and small letters in pairs, the capital first, on even code points
    // but for the two runs that start on odd ones (U+0130 and U+0138 stand alone).
    if ((c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177)) {
        return c | 1u;
    }
    if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) {
        return (c & 1u) != 0 ? c + 1 : c;
    }
    if ((c >= 0x0391 && c <= 0x03A1) || (c >= 0x03A3 && c <= 0x03AB)) {
        return c + 0x20;
    }
    if (c >= 0x0410 && c <= 0x042F) {
        return c + 0x20;
    }
    if (c >= 0x0400 && c <= 0x040F) {
        return c + 0x50;
    }
    return c;
}

// Appends the folded form of `word` to `out`.
void fold(std::string_view word, std::string& out) {
    std::size_t at = 0;
    while (at < word.size()) {
        const auto lead = static_cast<unsigned char>(word[at]);
        if (lead < 0x80) {
            out.push_back(lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead + 0x20) : static_cast<char>(lead));
            ++at;
            continue;
        }
        // Two- and three-byte sequences hold every letter folded here; others pass as they are.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 0;
        bool whole = length != 0 && at + length <= word.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (static_cast<unsigned char>(word[at + k]) & 0xC0) == 0x80;
        }
        if (!whole) {
            out.push_back(word[at]);
            ++at;
            continue;
        }
        char32_t c = lead & (length == 2 ? 0x1Fu : 0x0Fu);
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(word[at + k]) & 0x3Fu);
        }
        jet::appendUtf8(folded(c), out);
        at += length;
    }
}

std::uint64_t hashOf(std::string_view text) {
    // FNV-1a: fast on short words, and the runs it makes are checked against the words anyway.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
}

struct Keyed {
    std::uint64_t hash;
    std::int64_t id;
    jet::RowLocation where;
};

} // namespace

std::string foldedWord(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    fold(word, out);
    return out;
}

std::vector<RepeatedGroup> findRepeatedWords(const jet::Database& database) {
    const auto hold = database.readTransaction();
    const jet::Table& book = database.table("book");
    const std::size_t idColumn = book.columnIndex("ID");
    const std::size_t wordColumn = book.columnIndex("Word");

    std::vector<Keyed> keyed;
    std::string word;
    std::string foldedText;
    for (auto cursor = database.scan(book); cursor.next();) {
        if (cursor.isNull(wordColumn) || cursor.isNull(idColumn)) {
            continue;
        }
        const jet::Value id = cursor.value(idColumn);
        if (id.kind != jet::Value::Kind::Integer) {
            continue;
        }
        word.clear();
        cursor.appendDisplayText(wordColumn, word);
        foldedText.clear();
        fold(word, foldedText);
        keyed.push_back({hashOf(foldedText), id.integer, cursor.location()});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.hash != b.hash ? a.hash < b.hash : a.id < b.id; });

    std::vector<RepeatedGroup> groups;
    struct Candidate {
        std::string folded;
        RepeatedCard card;
    };
    std::vector<Candidate> run;
    for (std::size_t start = 0; start < keyed.size();) {
        std::size_t end = start + 1;
        while (end < keyed.size() && keyed[end].hash == keyed[start].hash) {
            ++end;
        }
        if (end - start >= 2) {
            // The words themselves, since two words may share a hash.
            run.clear();
            for (std::size_t k = start; k < end; ++k) {
                const auto value = database.valueAt(book, keyed[k].where, wordColumn);
                if (!value || value->kind != jet::Value::Kind::Text) {
                    continue;
                }
                run.push_back({foldedWord(value->text), {keyed[k].id, value->text, keyed[k].where}});
            }
            std::stable_sort(run.begin(), run.end(),
                             [](const Candidate& a, const Candidate& b) { return a.folded < b.folded; });
            for (std::size_t a = 0; a < run.size();) {
                std::size_t b = a + 1;
                while (b < run.size() && run[b].folded == run[a].folded) {
                    ++b;
                }
                if (b - a >= 2) {
                    RepeatedGroup group;
                    for (std::size_t k = a; k < b; ++k) {
                        group.push_back(std::move(run[k].card));
                    }
                    groups.push_back(std::move(group));
                }
                a = b;
            }
        }
        start = end;
    }
    // Each group is in ascending IDs (the sort's second key, kept by the stable sort).
    std::sort(groups.begin(), groups.end(),
              [](const RepeatedGroup& a, const RepeatedGroup& b) { return a.front().id < b.front().id; });
    return groups;
}

} // namespace varzelun::deck
