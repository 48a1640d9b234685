// varzelun-deck duplicates DECK.mdb: the cards whose words are one word written more than once
// (deck::findRepeatedWords, RepeatedWords.h: letter case and the Arabic and Persian kaf and yeh
// folded), a group at a time: one line a card, "ID<TAB>Word<TAB>meaning" (texts escaped as `due`
// escapes them), a blank line after each group, then "N words are repeated, on M cards."
#include "Commands.h"
#include "ToolSupport.h"

#include "deck/RepeatedWords.h"
#include "jet/Database.h"

namespace varzelun::tools {

int duplicatesCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 1);
    const auto database = jet::Database::open(arguments[0], jet::OpenMode::ReadOnly);
    const auto hold = database->readTransaction();
    const auto groups = deck::findRepeatedWords(*database);
    const jet::Table& book = database->table("book");
    const auto meaning = book.findColumn("meaning");

    Output out(stdout);
    std::size_t cards = 0;
    for (const auto& group : groups) {
        for (const auto& card : group) {
            std::string& line = out.buffer();
            line += std::to_string(card.id);
            line += '\t';
            appendEscaped(card.word, line);
            line += '\t';
            if (meaning) {
                if (const auto value = database->valueAt(book, card.where, *meaning)) {
                    appendEscaped(value->kind == jet::Value::Kind::Null ? "" : value->displayText(), line);
                }
            }
            line += '\n';
        }
        out.buffer() += '\n';
        cards += group.size();
        out.drainIfFull();
    }
    out.buffer() += std::to_string(groups.size()) + (groups.size() == 1 ? " word is" : " words are") +
                    " repeated, on " + std::to_string(cards) + " cards.\n";
    out.flush();
    return 0;
}

} // namespace varzelun::tools
