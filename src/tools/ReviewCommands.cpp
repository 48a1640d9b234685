// The review subcommands of varzelun-deck: due, review, renumber and message. They drive the same
// review logic as the desktop program, with a console stand-in for its window, and report a failure
// as the program's error box would word it, after the tool's name as every error of the tool (status 1).
#include "CardList.h"
#include "Commands.h"
#include "ToolSupport.h"

#include "database/CardDatabase.h"
#include "jet/Platform.h"
#include "review/Messages.h"
#include "review/Review.h"

#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>

namespace varzelun::tools {

namespace {

// The window as far as the review logic sees it: the console has no pages to show and nothing to
// hide, so both requests are accepted and have no effect.
class ConsoleWindow : public review::ReviewWindow {
public:
    void showPage(review::Page /*page*/) override {}
    void requestClose() override {}
};

// Connects to `path` as the program does and loads the due order, with the batch counter at 0.
void connect(database::CardDatabase& database, review::Review& review, const std::string& path) {
    // The settings and the due order of one state of the file.
    const auto reading = database.openCardDatabase(database::ConnectionTemplate, path);
    review.UpdateQB();
}

// Runs `body`; a failure is printed as "varzelun-deck: <the error box text>" on standard error and
// gives status 1.
template <typename Body> int reportingFailures(Body body) {
    try {
        return body();
    } catch (const Error& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "varzelun-deck: %s\n", review::errorBoxText(error.what()).c_str());
        return 1;
    }
}

// Whether the optional last argument, at `place`, is `flag`; throws UsageError for any other.
bool flagGiven(const Arguments& arguments, std::size_t place, std::string_view flag) {
    if (arguments.size() <= place) {
        return false;
    }
    if (arguments[place] != flag) {
        throw UsageError("unknown option '" + arguments[place] + "'");
    }
    return true;
}

void appendLine(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) {
            out += '\t';
        }
        out += field;
        first = false;
    }
    out += '\n';
}

} // namespace

int dueCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 1);
    return reportingFailures([&] {
        database::CardDatabase database;
        Output out(stdout);
        {
            // The settings and the cards of one state of the file, as the program loads them.
            const auto reading = database.openCardDatabase(database::ConnectionTemplate, arguments[0]);
            if (writeDueList(database.ADOC.engine(), out)) {
                out.flush();
                return 0;
            }
        }
        // A deck whose cards the list cannot read: the review's loading reads them or says why not.
        ConsoleWindow window;
        review::Review review(database, window);
        connect(database, review, arguments[0]);
        database::DataSet& cards = database.QBT;
        const int count = cards.recordCount();
        std::string word; // escaped: a TAB or line break in a word must not split its card's line
        for (int row = 0; row < count; ++row) {
            word.clear();
            appendEscaped(cards.fieldText("Word"), word);
            appendLine(out.buffer(), {cards.fieldText("ltime"), word, cards.fieldText("ID")});
            out.drainIfFull();
            cards.next();
        }
        out.flush();
        return 0;
    });
}

int reviewCommand(const Arguments& arguments) {
    requireArguments(arguments, 2, 3);
    const std::string& answers = arguments[1];
    const bool fast = flagGiven(arguments, 2, "--fast");
    if (answers.find_first_not_of("RW") != std::string::npos) {
        throw UsageError("ANSWERS must be a word of the letters R (right) and W (wrong)");
    }
    return reportingFailures([&] {
        database::CardDatabase database;
        ConsoleWindow window;
        review::Review review(database, window);
        connect(database, review, arguments[0]);
        review.fastMode = fast;
        for (char answer : answers) {
            // The card the answer is about, read before the answer moves on.
            const std::string id = database.QBT.fieldText("ID");
            const std::string word = database.QBT.fieldText("Word");
            if (answer == 'R') {
                review.answerRight();
            } else {
                review.answerWrong();
            }
            std::string line;
            appendLine(line, {id, word, std::string_view(&answer, 1)});
            std::fputs(line.c_str(), stdout);
        }
        return 0;
    });
}

int renumberCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 2);
    const bool confirmed = flagGiven(arguments, 1, "--yes");
    const bool terminal = jet::platform::isTerminal(jet::platform::Stream::Input);
    if (!confirmed && !terminal) {
        std::fprintf(stderr, "varzelun-deck: not renumbering without confirmation: give --yes or run it on a "
                             "terminal\n");
        return 1;
    }
    return reportingFailures([&] {
        database::CardDatabase database;
        ConsoleWindow window;
        review::Review review(database, window);
        // Connected as the program connects, without loading the due order first: renumbering
        // loads the alphabetical order itself and the due order at its end.
        database.openCardDatabase(database::ConnectionTemplate, arguments[0]);
        if (!confirmed) {
            std::fputs("Are you confirm to set all time? [y/N] ", stderr);
            std::string reply;
            std::getline(std::cin, reply);
            if (reply != "y" && reply != "Y" && reply != "yes" && reply != "Yes") {
                std::fputs("varzelun-deck: not renumbering: not confirmed; nothing changed\n", stderr);
                return 1;
            }
        }
        if (const auto count = renumberCards(database.ADOC.engine())) {
            database.flush();
            std::printf("%zu cards renumbered\n", *count);
            return 0;
        }
        // Cards the list cannot number by their rows: the review numbers them by ID, or says why not.
        review.renumber();
        std::printf("%d cards renumbered\n", database.QBT.recordCount());
        return 0;
    });
}

int messageCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 1);
    return reportingFailures([&] {
        database::CardDatabase database;
        database.openCardDatabase(database::ConnectionTemplate, arguments[0]);
        review::MessagePicker picker;
        const std::string message = picker.pick(database);
        // An empty text is what the balloon would not show at all.
        if (!message.empty()) {
            std::printf("%s\n", message.c_str());
        }
        return 0;
    });
}

} // namespace varzelun::tools
