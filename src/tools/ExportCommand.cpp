// varzelun-deck export FILE TABLE: the table as CSV (RFC 4180) on standard output, as
// deck::writeTableCsv (DeckExport.h) writes it: a header line of column names, then one line per
// row in storage order.
#include "Commands.h"
#include "ToolSupport.h"

#include "deck/DeckExport.h"
#include "jet/Database.h"

namespace varzelun::tools {

int exportCommand(const Arguments& arguments) {
    requireArguments(arguments, 2, 2);
    const auto database = jet::Database::open(arguments[0], jet::OpenMode::ReadOnly);
    // The definition and the rows of one state of the file.
    const auto reading = database->readTransaction();
    Output out(stdout);
    deck::writeTableCsv(*database, arguments[1], [&out](std::string_view text) { out.write(text); });
    out.flush();
    return 0;
}

} // namespace varzelun::tools
