// Thrown by a long step of the card database layer (making a new deck, an import) when its progress
// callback returns false. The step has then left everything as it was: the header of each step says
// so for it. what() is the text the user reads, "deck.mdb: the import was cancelled; nothing was
// written".
//
//   try {
//       database::importWords(deck, list, false, [&](std::size_t done, std::size_t total) { return !stop; });
//   } catch (const database::Cancelled&) {
//       // nothing to undo
//   }
#pragma once

#include "jet/Error.h"

namespace varzelun::database {

class Cancelled : public Error {
public:
    using Error::Error;
};

} // namespace varzelun::database
