// A small card database whose book has no index, for the tests of the commands that change cards
// (the engine writes rows of such tables today): three cards, Persian meanings, a Setting row.
#pragma once

#include "support/DeckBuilder.h"

#include <string>

namespace varzelun::tools {

// A deck like `create` makes, but whose book has no index: ID AutoNumber, Word, ltime, three Text
// columns and difinition as Memo.
inline std::string writePlainDeck(const std::string& path) {
    testsupport::DeckPlan plan;
    plan.cards = {{"abandon", 3, "ترک کردن", "leave", std::nullopt, "keep", std::nullopt},
                  {"brief", 1, "کوتاه", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                  {"clarify", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    plan.idPrimaryKey = false;
    plan.idAutoNumber = true;
    plan.memo = {"difinition"};
    return testsupport::writeDeck(path, plan);
}

} // namespace varzelun::tools
