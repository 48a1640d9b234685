// varzelun-deck recover DECK.mdb: undoes a change that was interrupted (the program or the tool was
// killed, the machine stopped) by playing its journal back under the writer's lock, as the next change
// to the deck would. Something other than a journal in the journal's place, and a journal written for
// another copy of the deck, are set aside with a warning. Status 0 whether or not there was a change
// to undo.
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Database.h"

#include <cstdio>

namespace varzelun::tools {

int recoverCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 1);
    const std::string& path = arguments[0];
    if (jet::Database::recoverAt(path)) {
        std::printf("%s: the interrupted change was undone; the deck is as it was before it.\n", path.c_str());
    } else {
        std::printf("%s: no interrupted change to undo.\n", path.c_str());
    }
    return 0;
}

} // namespace varzelun::tools
