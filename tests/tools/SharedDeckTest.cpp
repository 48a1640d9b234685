// Several varzelun-deck processes on one deck at once, as when the desktop program and the deck tool
// share it. They take turns through the file's locks (src/jet/Locks.h), so: every change a process
// reported as done (status 0) is in the file; a process that could not get its turn in time failed
// with the lock message and changed nothing; the indexes agree with the rows (the oracle's check) and
// mdbtools reads the file; a reader never plays back the journal of a writer at work; and a writer
// killed in the middle of its change leaves a journal the next writer plays back, so that change is
// in the file whole or not at all.
#include "ToolRunner.h"

#include "support/Csv.h"
#include "support/DeckBuilder.h"
#include "support/Oracle.h"
#include "support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace varzelun::tools {
namespace {

using namespace std::chrono_literals;
using testsupport::oracleUnavailable;
using testsupport::parseCsv;
using testsupport::ProcessResult;
using testsupport::runOracle;
using testsupport::runProcess;
using testsupport::TempDir;
using Clock = std::chrono::steady_clock;

std::filesystem::path fixtures() {
    return std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures";
}

// Why the judges cannot run (no reference decks, no oracle, no mdbtools), or nullopt when they can.
std::optional<std::string> judgesUnavailable() {
    if (!std::filesystem::exists(fixtures())) {
        return "reference decks not found: " + fixtures().string();
    }
    if (auto reason = oracleUnavailable()) {
        return reason;
    }
    if (!haveMdbtools()) {
        return "mdbtools (mdb-export) cannot be run from here";
    }
    return std::nullopt;
}

// varzelun-deck with these arguments; standard output and standard error apart.
ProcessResult deckTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VARZELUN_DECK);
    return runProcess(arguments);
}

// Whether `error` is the one line of a process that waited for its turn in vain: "varzelun-deck: DECK:
// the card database is being changed by another program; try again" (or "... being read ..." for a
// writer that waited for readers). The review commands word it as the error box does: without the
// program's name, with a full stop.
bool isLockRefusal(std::string error, const std::string& deck) {
    const std::string program = "varzelun-deck: ";
    if (error.starts_with(program)) {
        error.erase(0, program.size());
    }
    for (const std::string end : {".\n", "\n"}) {
        if (error.ends_with(end)) {
            error.erase(error.size() - end.size());
            break;
        }
    }
    return error == deck + ": the card database is being changed by another program; try again" ||
           error == deck + ": the card database is being read by another program; try again";
}

// The outcomes of the processes of one run: how many reported success, how many waited in vain, and
// every other failure, which is a fault.
class Outcomes {
public:
    explicit Outcomes(std::string deck) : m_deck(std::move(deck)) {}

    // Runs varzelun-deck with `arguments` and counts its outcome; the result when it succeeded.
    std::optional<ProcessResult> run(const std::vector<std::string>& arguments) {
        ProcessResult result = deckTool(arguments);
        const std::lock_guard guard(m_mutex);
        if (result.status == 0) {
            ++m_done;
            return result;
        }
        if (result.status == 1 && isLockRefusal(result.error, m_deck)) {
            ++m_waitedInVain;
        } else {
            std::string line = "status " + std::to_string(result.status) + ":";
            for (const auto& argument : arguments) {
                line += " " + argument;
            }
            m_faults.push_back(line + "\n" + result.output + result.error);
        }
        return std::nullopt;
    }

    std::size_t done() const { return m_done; }
    std::size_t waitedInVain() const { return m_waitedInVain; }
    const std::vector<std::string>& faults() const { return m_faults; }

private:
    std::string m_deck;
    std::mutex m_mutex;
    std::size_t m_done = 0;
    std::size_t m_waitedInVain = 0;
    std::vector<std::string> m_faults;
};

// Runs each body in a thread of its own and waits for all of them.
void together(const std::vector<std::function<void()>>& bodies) {
    std::vector<std::thread> threads;
    threads.reserve(bodies.size());
    for (const auto& body : bodies) {
        threads.emplace_back(body);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

// A copy of the reference deck that has an index on ltime, given a unique index on Word by the
// oracle, as a user may have given one in Access.
void copyIndexedDeck(const std::string& path) {
    std::filesystem::copy_file(fixtures() / "deck-indexed-ltime.mdb", path);
    const auto added = runOracle({"addindex", path, "book", "WordOnce+unique", "Word"});
    ASSERT_EQ(added.status, 0) << added.output;
}

struct Card {
    std::string word;
    long ltime = 0;
    std::string meaning;
};

// The book as mdbtools reads it, by ID.
std::map<long, Card> mdbtoolsBook(const std::string& deck) {
    const ProcessResult exported = runProcess({"mdb-export", deck, "book"});
    EXPECT_EQ(exported.status, 0) << exported.error;
    const auto records = parseCsv(exported.output);
    std::map<long, Card> cards;
    if (records.empty() || records[0].size() < 4 || records[0][1] != "Word" || records[0][3] != "meaning") {
        ADD_FAILURE() << "mdb-export gave no book with ID, Word, ltime, meaning:\n" << exported.output;
        return cards;
    }
    for (std::size_t row = 1; row < records.size(); ++row) {
        const auto& record = records[row];
        cards[std::stol(record[0].value_or("0"))] = {record[1].value_or(""), std::stol(record[2].value_or("0")),
                                                     record[3].value_or("")};
    }
    return cards;
}

void expectOracleCheckOk(const std::string& deck) {
    const auto checked = runOracle({"check", deck});
    EXPECT_EQ(checked.output, "ok\n") << deck;
}

std::string journalOf(const std::string& deck) {
    return deck + "-journal";
}

// Answers, adds and removals, edits, imports and a reader, each a loop of processes, for a few seconds
// on one deck with three indexes (the primary key, ltime, a unique Word). The work is laid out so
// that the final file follows from the successes alone: answers (W: ltime + 5) fall on the original
// cards, which alone have small due keys; edits change the meaning and the word of original cards;
// added and imported cards have due keys far behind theirs.
TEST(SharedDeck, EveryChangeReportedDoneIsInTheFile) {
    if (const auto reason = judgesUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    TempDir dir;
    const std::string deck = dir.file("deck.mdb");
    copyIndexedDeck(deck);
    const std::map<long, Card> before = mdbtoolsBook(deck);
    ASSERT_EQ(before.size(), 40U);
    constexpr long WrongAnswerStep = 5; // NumberCart of the deck; the first answer of a batch adds it
    const auto end = Clock::now() + 4s;
    Outcomes outcomes(deck);

    std::mutex mutex; // guards what the loops hand back
    std::map<long, long> answers;
    auto answering = [&] {
        std::map<long, long> mine;
        while (Clock::now() < end) {
            if (const auto answered = outcomes.run({"review", deck, "W"})) {
                // "ID<TAB>Word<TAB>W": the card the answer moved.
                ++mine[std::stol(answered->output)];
            }
        }
        const std::lock_guard guard(mutex);
        for (const auto& [id, count] : mine) {
            answers[id] += count;
        }
    };

    std::map<std::string, std::optional<long>> addedWords; // the ID of each word of the pool in the deck
    auto addingAndRemoving = [&] {
        std::map<std::string, std::optional<long>> pool;
        for (int n = 0; n < 5; ++n) {
            pool["added " + std::to_string(n)];
        }
        for (long round = 0; Clock::now() < end; ++round) {
            auto& [word, id] = *std::next(pool.begin(), round % 5);
            if (!id) {
                if (const auto added = outcomes.run(
                        {"add", deck, "--word", word, "--ltime", std::to_string(1000000 + round), "--meaning", "m"})) {
                    id = std::stol(added->output);
                }
            } else if (outcomes.run({"remove", deck, std::to_string(*id)})) {
                id.reset();
            }
        }
        const std::lock_guard guard(mutex);
        addedWords = pool;
    };

    std::map<long, Card> edited = before;
    auto editing = [&] {
        std::map<long, Card> cards = before;
        for (long round = 0; Clock::now() < end; ++round) {
            const long id = 1 + round * 7 % 40;
            Card card = cards[id];
            card.meaning = "meaning " + std::to_string(round);
            std::vector<std::string> arguments = {"edit", deck, std::to_string(id), "--meaning", card.meaning};
            if (round % 2 == 0) {
                card.word = before.at(id).word + " " + std::to_string(round);
                arguments.insert(arguments.end(), {"--word", card.word});
            }
            if (outcomes.run(arguments)) {
                cards[id] = card;
            }
        }
        const std::lock_guard guard(mutex);
        edited = cards;
    };

    constexpr int ImportedPerList = 20;
    std::map<int, bool> imports; // whether each list's import succeeded
    auto importing = [&] {
        std::map<int, bool> mine;
        for (int list = 0; Clock::now() < end; ++list) {
            const std::string csv = dir.file("list" + std::to_string(list) + ".csv");
            std::ofstream out(csv, std::ios::binary);
            out << "Word,meaning,ltime\n";
            for (int n = 0; n < ImportedPerList; ++n) {
                out << "imported " << list << "-" << n << ",m," << 2000000 + list * ImportedPerList + n << "\n";
            }
            out.close();
            mine[list] = outcomes.run({"import", deck, "--from", csv}).has_value();
        }
        const std::lock_guard guard(mutex);
        imports = mine;
    };

    auto reading = [&] {
        while (Clock::now() < end) {
            outcomes.run({"due", deck});
        }
    };

    together({answering, answering, addingAndRemoving, editing, importing, reading});

    std::cout << outcomes.done() << " processes succeeded, " << outcomes.waitedInVain()
              << " waited for their turn in vain\n";
    for (const auto& fault : outcomes.faults()) {
        ADD_FAILURE() << "a process failed other than by waiting for its turn: " << fault;
    }
    // Each turn lasts a few dozen milliseconds and a process waits up to 10 s for its own: one that
    // waited in vain was kept out by something other than the turns of the others.
    EXPECT_EQ(outcomes.waitedInVain(), 0U);
    EXPECT_FALSE(answers.empty());
    EXPECT_NE(edited.at(1).meaning, before.at(1).meaning);
    EXPECT_TRUE(std::any_of(imports.begin(), imports.end(), [](const auto& list) { return list.second; }));
    for (const auto& [id, count] : answers) {
        EXPECT_TRUE(before.contains(id)) << "an answer fell on card " << id << ", not an original one";
    }
    EXPECT_FALSE(std::filesystem::exists(journalOf(deck)));
    expectOracleCheckOk(deck);

    std::map<long, Card> cards = mdbtoolsBook(deck);
    std::size_t expectedCount = before.size();
    for (const auto& [id, card] : edited) {
        const auto found = cards.find(id);
        ASSERT_NE(found, cards.end()) << "card " << id << " is gone";
        EXPECT_EQ(found->second.word, card.word) << "card " << id;
        EXPECT_EQ(found->second.meaning, card.meaning) << "card " << id;
        const long answered = answers.contains(id) ? answers.at(id) : 0;
        EXPECT_EQ(found->second.ltime, card.ltime + WrongAnswerStep * answered)
            << "card " << id << " was answered " << answered << " times";
        cards.erase(found);
    }
    for (const auto& [word, id] : addedWords) {
        if (id) {
            ++expectedCount;
            ASSERT_TRUE(cards.contains(*id)) << word << " (card " << *id << ") is missing";
            EXPECT_EQ(cards.at(*id).word, word);
        }
    }
    std::map<std::string, long> words;
    for (const auto& [id, card] : cards) {
        words[card.word] = id;
    }
    for (const auto& [word, id] : addedWords) {
        EXPECT_EQ(words.contains(word), id.has_value()) << word;
    }
    for (const auto& [list, done] : imports) {
        int present = 0;
        for (int n = 0; n < ImportedPerList; ++n) {
            present += words.contains("imported " + std::to_string(list) + "-" + std::to_string(n)) ? 1 : 0;
        }
        EXPECT_EQ(present, done ? ImportedPerList : 0) << "list " << list;
        expectedCount += done ? ImportedPerList : 0;
    }
    EXPECT_EQ(cards.size() + before.size(), expectedCount);
}

// The lines of `due`'s output whose due keys (the first field) are not 1, 2, ... in order.
std::size_t misnumbered(const std::string& due) {
    std::istringstream lines(due);
    std::size_t wrong = 0;
    long place = 0;
    for (std::string line; std::getline(lines, line);) {
        wrong += std::stol(line) == ++place ? 0U : 1U;
    }
    return wrong;
}

// `due` in two loops while `renumber` rewrites every due key of a deck of 10,000 cards with an index
// on ltime (every index page of it), twice, on fresh copies. Each read shows the deck before or
// after the renumbering, never a mixture, and a reader never plays back the renumbering's journal:
// afterwards the keys are the new ones. (The deck of 100,000 cards would do as well, but the
// oracle's check of it takes half a minute.)
TEST(SharedDeck, ReadersSeeARenumberingWholeAndLeaveIt) {
    if (const auto reason = judgesUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    TempDir dir;
    const std::string base = dir.file("base.mdb");
    std::filesystem::copy_file(fixtures() / "deck-large-10k.mdb", base);
    const auto added = runOracle({"addindex", base, "book", "ltime", "ltime"});
    ASSERT_EQ(added.status, 0) << added.output;
    const ProcessResult unchanged = deckTool({"due", base});
    ASSERT_EQ(unchanged.status, 0) << unchanged.error;
    ASSERT_NE(misnumbered(unchanged.output), 0U);

    for (int round = 0; round < 2; ++round) {
        const std::string deck = dir.file("deck" + std::to_string(round) + ".mdb");
        std::filesystem::copy_file(base, deck);
        Outcomes outcomes(deck);
        std::atomic<bool> renumbered = false;
        std::mutex mutex;
        std::vector<std::string> reads;
        auto reading = [&] {
            std::vector<std::string> mine;
            // One read more after the renumbering, so that every loop reads the file it left.
            for (bool last = false; !last;) {
                last = renumbered;
                if (auto read = outcomes.run({"due", deck})) {
                    mine.push_back(std::move(read->output));
                }
            }
            const std::lock_guard guard(mutex);
            reads.insert(reads.end(), mine.begin(), mine.end());
        };
        auto renumbering = [&] {
            std::this_thread::sleep_for(50ms); // the readers first
            const ProcessResult result = deckTool({"renumber", deck, "--yes"});
            renumbered = true;
            EXPECT_EQ(result.status, 0) << result.error;
            EXPECT_EQ(result.output, "10000 cards renumbered\n");
        };
        together({reading, reading, renumbering});

        for (const auto& fault : outcomes.faults()) {
            ADD_FAILURE() << "a reader failed other than by waiting for its turn: " << fault;
        }
        EXPECT_EQ(outcomes.waitedInVain(), 0U);
        const ProcessResult after = deckTool({"due", deck});
        ASSERT_EQ(after.status, 0) << after.error;
        EXPECT_EQ(misnumbered(after.output), 0U) << "the renumbering was undone in part";
        std::size_t old = 0;
        for (const auto& read : reads) {
            old += read == unchanged.output ? 1U : 0U;
            EXPECT_TRUE(read == unchanged.output || read == after.output)
                << "a reader saw a deck half renumbered: " << misnumbered(read) << " due keys out of place";
        }
        std::cout << reads.size() << " reads, " << old << " before the renumbering\n";
        EXPECT_FALSE(std::filesystem::exists(journalOf(deck)));
        EXPECT_EQ(mdbtoolsBook(deck).size(), 10000U);
        expectOracleCheckOk(deck);
    }
}

// Whether some process holds the writer's (reserved) lock of `deck` (src/jet/Locks.h).
bool writerAt(const std::string& deck) {
    constexpr off_t Reserved = 0x80000001;
    const int descriptor = ::open(deck.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = Reserved;
    lock.l_len = 1;
    const bool held = ::fcntl(descriptor, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
}

// Runs `varzelun-deck import DECK --from LIST` and kills it (SIGKILL) `seconds` after it started, or
// after its journal appeared when `inCommit`: the journal is written when the change commits, which
// takes a few milliseconds at the end of the run.
ProcessResult importKilled(const std::string& deck, const std::string& list, double seconds, bool inCommit) {
    const char* script = R"(
"$1" import "$2" --from "$3" & import=$!
if [ "$5" = commit ]; then
    while [ ! -e "$2-journal" ] && kill -0 $import 2>/dev/null; do :; done
fi
if [ "$4" != 0 ]; then sleep "$4"; fi
kill -KILL $import 2>/dev/null
wait $import)";
    std::ostringstream delay;
    delay << std::fixed << seconds;
    return runProcess(
        {"/bin/sh", "-c", script, "sh", VARZELUN_DECK, deck, list, delay.str(), inCommit ? "commit" : "start"});
}

// An import of 3,000 words killed at random moments of its run, and of its commit, while a second
// process that started meanwhile waits to add a word. The second writer plays the killed one's
// journal back, if it left one, and adds its word: the file passes the oracle's check, mdbtools reads
// it, the journal is gone and the import's words are all there or none.
TEST(SharedDeck, AWriterKilledMidChangeLeavesItWholeOrNotAtAll) {
    if (const auto reason = judgesUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    TempDir dir;
    const std::string base = dir.file("base.mdb");
    copyIndexedDeck(base);
    constexpr std::size_t Words = 3000;
    const std::string list = dir.file("words.csv");
    {
        std::ofstream out(list, std::ios::binary);
        out << "Word,meaning\n";
        for (std::size_t n = 0; n < Words; ++n) {
            out << "imported " << n << ",meaning " << n << "\n";
        }
    }
    // The import's own length, so that the kills fall throughout it, slow build or fast.
    const std::string timed = dir.file("timed.mdb");
    std::filesystem::copy_file(base, timed);
    const auto started = Clock::now();
    const ProcessResult whole = deckTool({"import", timed, "--from", list});
    const std::chrono::duration<double> length = Clock::now() - started;
    ASSERT_EQ(whole.status, 0) << whole.error;
    ASSERT_EQ(whole.output, "Added 3000, updated 0 and skipped 0 cards.\n");

    std::mt19937 random(20261215);
    std::map<std::size_t, int> outcomes; // how often the import's words were there, by their number
    int waitedRounds = 0;                // rounds whose add waited for the import to end
    for (int round = 0; round < 6; ++round) {
        const std::string deck = dir.file("deck" + std::to_string(round) + ".mdb");
        std::filesystem::copy_file(base, deck);
        const std::string word = "waited " + std::to_string(round);
        // Two kills anywhere in the run, four in the commit (the first the moment the journal appears).
        const bool inCommit = round >= 2;
        const double killAfter = inCommit ? (round == 2 ? 0.0 : std::uniform_real_distribution(0.0, 0.006)(random))
                                          : length.count() * std::uniform_real_distribution(0.1, 0.9)(random);
        std::atomic<bool> importEnded = false;
        bool addEndedFirst = false;
        ProcessResult import;
        ProcessResult add;
        together({[&] {
                      import = importKilled(deck, list, killAfter, inCommit);
                      importEnded = true;
                  },
                  [&] {
                      // Started once the import holds the writer's lock, so that it waits for it; at the
                      // latest when the import's journal appears or the import has ended.
                      while (!importEnded && !writerAt(deck) && !std::filesystem::exists(journalOf(deck))) {
                          std::this_thread::sleep_for(100us);
                      }
                      add = deckTool({"add", deck, "--word", word});
                      addEndedFirst = !importEnded;
                  }});

        SCOPED_TRACE("killed " + std::to_string(killAfter) + " s after " +
                     (inCommit ? "the journal appeared" : "start") + ", import status " +
                     std::to_string(import.status));
        EXPECT_TRUE(import.status == 0 || import.status == 128 + SIGKILL) << import.error;
        ASSERT_EQ(add.status, 0) << add.error;
        if (addEndedFirst) {
            // The add had its turn before the import (or the two ended together): the writer after
            // the killed import is a third one.
            const ProcessResult after = deckTool({"add", deck, "--word", "after " + word});
            ASSERT_EQ(after.status, 0) << after.error;
        }
        EXPECT_FALSE(std::filesystem::exists(journalOf(deck)));
        expectOracleCheckOk(deck);
        const std::map<long, Card> cards = mdbtoolsBook(deck);
        std::size_t imported = 0;
        bool waited = false;
        for (const auto& [id, card] : cards) {
            imported += card.word.starts_with("imported ") ? 1U : 0U;
            waited = waited || (card.word == word && id == std::stol(add.output));
        }
        EXPECT_TRUE(waited) << word << " is not in the deck as card " << add.output;
        EXPECT_TRUE(imported == 0 || imported == Words) << imported << " of the import's words are there";
        if (import.status == 0) {
            EXPECT_EQ(imported, Words);
        }
        EXPECT_EQ(cards.size(), 40 + (addEndedFirst ? 2 : 1) + imported);
        ++outcomes[imported];
        waitedRounds += addEndedFirst ? 0 : 1;
    }
    std::cout << "the import's words: none in " << outcomes[0] << " rounds, all in " << outcomes[Words]
              << "; the add waited for the import in " << waitedRounds << "\n";
}

} // namespace
} // namespace varzelun::tools
