// Thrown by a long step of the deck library (making a new deck, an import) when its progress
// callback returns false. The step has then left everything as it was: the header of each step says
// so for it. what() is the text the user reads, "deck.mdb: the import was cancelled; nothing was
// written".
//
//   try {
//       deck::importWords(deck, list, false, [&](std::size_t done, std::size_t total) { return !stop; });
//   } catch (const deck::Cancelled&) {
//       // nothing to undo
//   }
#pragma once

#include "jet/Error.h"

namespace varzelun::deck {

class Cancelled : public Error {
public:
    using Error::Error;
};

} // namespace varzelun::deck
