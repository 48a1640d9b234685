// Writes the small card database of the end-to-end test: three cards (apple 3, banana 5, cherry 7),
// batches of two, three messages.
#include "ShellFakes.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    using namespace varzelun::shell::testing;
    Deck deck;
    deck.cards = {{"cherry", 7, "گيلاس"}, {"apple", 3, "سيب"}, {"banana", 5, "موز"}};
    deck.bname = "آزمون";
    deck.numberCart = "2";
    deck.messages = {"one", "two", "three"};
    try {
        writeDeck(argv[1], deck);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
