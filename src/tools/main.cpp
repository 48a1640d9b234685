// varzelun-deck: the command-line companion for card databases. Looks the subcommand up in the
// dispatch table below and runs it; errors are one line on standard error ("varzelun-deck: FILE:
// message", status 1), wrong usage prints the usage (status 2).
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Warnings.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

namespace {

using namespace varzelun::tools;

// clang-format off
constexpr Command Commands[] = {
    {"tables", "FILE", "list the user tables, one name a line", tablesCommand},
    {"schema", "FILE [TABLE]", "show columns (type, size) and indexes", schemaCommand},
    {"index", "FILE TABLE INDEX", "list the index's entries in key order: key bytes (hex), row page:slot, column texts", indexCommand},
    {"export", "FILE TABLE", "write the table as CSV to standard output", exportCommand},
    {"set", "FILE TABLE KEYCOLUMN KEY COLUMN VALUE", "set a Byte/Integer/Long column of one row in place (VALUE may be NULL)", setCommand},
    {"create", "DECK.mdb --from WORDS [--columns MAP] [--separator SEP] [--name NAME] [--cycle-time MINUTES] [--batch N] [--message-cycle MINUTES] [--messages MESSAGES.txt] [--force]", "make a new card database from a UTF-8 word list: comma-, semicolon- or tab-separated (SEP: comma, semicolon, tab or the character; found from the first lines when not given), Anki's plain-text export or a .kvtml file; a header line names the columns (Word, meaning, synonym, difinition, antonym, ID, ltime), else they are taken in that order unless MAP names them, e.g. Word,meaning,-,synonym (- skips a column)", createCommand},
    {"add", "DECK.mdb --word WORD [--meaning M] [--synonym S] [--difinition D] [--antonym A] [--ltime N]", "add a card and print its new ID; without --ltime it comes up in the next batch", addCommand},
    {"edit", "DECK.mdb ID [--word WORD] [--meaning M] [--synonym S] [--difinition D] [--antonym A] [--ltime N]", "change the given fields of the card with this ID; an empty text clears a field", editCommand},
    {"remove", "DECK.mdb ID...", "remove the cards with these IDs (all of them, or none when one is unknown)", removeCommand},
    {"import", "DECK.mdb --from WORDS [--columns MAP] [--separator SEP] [--update] [--dry-run]", "add the words of a list (read as create reads it) not yet in the deck; --update replaces the fields of those that are", importCommand},
    {"duplicates", "DECK.mdb", "list the cards whose words are equal but for letter case and the Arabic and Persian kaf and yeh, a group at a time: ID, Word, meaning (tab-separated)", duplicatesCommand},
    {"check", "DECK.mdb", "say whether the file is a card database the program can use (status 0) or what is wrong (status 1)", checkCommand},
    {"recover", "DECK.mdb", "undo a change that was interrupted (its journal DECK.mdb-journal lies beside the deck)", recoverCommand},
    {"due", "FILE", "list every card in due order: ltime, Word, ID (tab-separated)", dueCommand},
    {"review", "FILE ANSWERS [--fast]", "answer cards as the program does; ANSWERS is a word of R (right) and W (wrong)", reviewCommand},
    {"renumber", "FILE [--yes]", "set every card's ltime to its place in alphabetical order", renumberCommand},
    {"message", "FILE", "print one short message, picked as the message balloon picks it", messageCommand},
};
// clang-format on

int usage(std::FILE* stream, int status) {
    // The caller picks the stream and the status: standard output and 0 for requested help,
    // standard error and 2 for wrong usage.
    std::fprintf(stream, "usage: varzelun-deck COMMAND ARGUMENTS\n\ncommands:\n");
    for (const Command& command : Commands) {
        // Each text is printed by its length, so it needs no terminating zero; the precision of
        // %.*s must be an int, hence the casts.
        std::fprintf(stream, "  %.*s %.*s\n      %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                     static_cast<int>(command.usage.size()), command.usage.data(),
                     static_cast<int>(command.summary.size()), command.summary.data());
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Without a subcommand there is no argv[1] to read below.
    if (argc < 2) {
        return usage(stderr, 2);
    }
    const std::string name = argv[1];
    // Set before any command runs, so that warnings raised while a database is being opened are
    // already caught. They go to standard error and stay out of exported data.
    varzelun::jet::setWarningSink(
        [](const std::string& warning) { std::fprintf(stderr, "varzelun-deck: warning: %s\n", warning.c_str()); });
    // Tested before the table is searched, so a command with one of these names could never be
    // reached.
    if (name == "--help" || name == "-h" || name == "help") {
        return usage(stdout, 0);
    }
    for (const Command& command : Commands) {
        // The whole name must match, letter case included; abbreviations are not accepted.
        if (command.name != name) {
            continue;
        }
        // Every argument is looked at before the command runs, so "remove DECK.mdb 5 --help"
        // prints the help and removes nothing. This holds for an option's value as well: "add
        // DECK.mdb --word -h" shows the help instead of adding a card.
        for (int i = 2; i < argc; ++i) {
            if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
                std::printf("usage: varzelun-deck %s %.*s\n  %.*s\n", name.c_str(),
                            static_cast<int>(command.usage.size()), command.usage.data(),
                            static_cast<int>(command.summary.size()), command.summary.data());
                return 0;
            }
        }
        try {
            // The program's and the subcommand's names are dropped, so arguments[0] is the first
            // one after the subcommand. For "varzelun-deck set F T K 1 C 5" argc is 8 and the
            // command gets 6 arguments; with argc 2 the range is empty. The command's result
            // becomes the exit status.
            return command.run(Arguments(argv + 2, argv + argc));
        } catch (const UsageError& error) {
            // UsageError is itself a std::exception, so its handler has to stand first; otherwise
            // wrong usage would end with status 1 and without the usage line. Only the usage of
            // the command in question is shown, not the whole list.
            std::fprintf(stderr, "varzelun-deck: %s\nusage: varzelun-deck %s %.*s\n", error.what(), name.c_str(),
                         static_cast<int>(command.usage.size()), command.usage.data());
            return 2;
        } catch (const std::exception& error) { // varzelun::Error and the standard library's own
            // By now the command's local objects are gone, so an Output has already written what
            // it held, and the database and its transactions have been released.
            std::fprintf(stderr, "varzelun-deck: %s\n", error.what());
            return 1;
        }
    }
    // Reached only when no name in the table matched, since a match always returns from within the
    // loop. The message comes before the long list of commands, on the same stream.
    std::fprintf(stderr, "varzelun-deck: unknown command '%s'\n", name.c_str());
    return usage(stderr, 2);
}
