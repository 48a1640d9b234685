// A front end's cards window while it is open: it reads through the review's connection, so connecting
// lets it go of the deck first and has it read the new deck after.
#pragma once

#include <string>

namespace varzelun::window {

class CardsPane {
public:
    virtual ~CardsPane() = default;

    // Before the connection goes down.
    virtual void closeDeck() = 0;
    // Shows the connected deck; throws when reading it fails.
    virtual void openDeck() = 0;
    // Reads the cards again after the due keys changed (renumbering); throws when that fails.
    virtual void reloadCards() = 0;
    // A notice for the user in the window's status line.
    virtual void showStatus(const std::string& text) = 0;
};

} // namespace varzelun::window
