// `varzelun-deck check` and `index` while other processes change the deck: answers, renumberings and
// imports on a deck with an index on ltime. Each reads the rows and the index of one state of the
// file, so neither may ever call the deck damaged or name an entry without its row; a change waits
// for them instead. The readers run a fixed number of times and the writers loop until they are done.
#include "ToolRunner.h"

#include "support/DeckBuilder.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varzelun::tools {
namespace {

using testsupport::DeckPlan;
using testsupport::ProcessResult;
using testsupport::runProcess;
using testsupport::TempDir;

ProcessResult deckTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VARZELUN_DECK);
    return runProcess(arguments);
}

// `count` cards with due keys far from 1..count and out of word order, so that a renumbering moves
// every entry of the index on ltime.
DeckPlan indexedDeck(std::size_t count) {
    auto deck = DeckPlan::basic(count);
    deck.indexedLtime = true;
    for (std::size_t i = 0; i < deck.cards.size(); ++i) {
        deck.cards[i].ltime = static_cast<std::int64_t>(100000 + (i * 7919) % count * 13);
    }
    return deck;
}

// The runs of the readers that did not succeed, with their output.
class Failures {
public:
    void add(const std::vector<std::string>& arguments, const ProcessResult& result) {
        std::string line = "status " + std::to_string(result.status) + ":";
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            line += " " + arguments[i];
        }
        const std::lock_guard guard(m_mutex);
        m_lines.push_back(line + "\n" + result.output + result.error);
    }
    std::string text() const {
        const std::lock_guard guard(m_mutex);
        std::string all;
        for (const auto& line : m_lines) {
            all += line + "\n";
        }
        return all;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST(ReadWhileWriting, CheckAndIndexNeverCallTheDeckDamaged) {
    TempDir dir;
    const std::string deck = testsupport::writeDeck(dir.file("deck.mdb"), indexedDeck(600));
    constexpr int Reads = 120;     // of each reader
    constexpr int MostRuns = 5000; // of each writer, should the readers take long
    std::atomic<bool> readersDone{false};
    std::atomic<int> writes{0}; // a writer may also fail honestly: a renumbering meets an answer's key

    const auto writer = [&](const std::function<std::vector<std::string>(int)>& arguments) {
        return [&, arguments] {
            for (int run = 0; run < MostRuns && !readersDone; ++run) {
                const auto command = arguments(run);
                const auto result = deckTool(command);
                writes += result.status == 0 ? 1 : 0;
            }
        };
    };
    std::vector<std::thread> writers;
    writers.emplace_back(writer([&](int) { return std::vector<std::string>{"review", deck, "WWRWW"}; }));
    writers.emplace_back(writer([&](int) { return std::vector<std::string>{"renumber", deck, "--yes"}; }));
    writers.emplace_back(writer([&](int run) {
        const std::string list = dir.file("list" + std::to_string(run) + ".csv");
        std::ofstream(list, std::ios::binary)
            << "Word,meaning,synonym\nimported" << run << "a,m,s\nimported" << run << "b,m,s\n";
        return std::vector<std::string>{"import", deck, "--from", list};
    }));

    Failures failures;
    for (int read = 0; read < Reads; ++read) {
        const std::vector<std::string> check = {"check", deck};
        const auto checked = deckTool(check);
        if (checked.status != 0 || !checked.output.starts_with(deck + ": a card database the program can use")) {
            failures.add(check, checked);
        }
        const std::vector<std::string> index = {"index", deck, "book", "ltime"};
        const auto listed = deckTool(index);
        if (listed.status != 0) {
            failures.add(index, listed);
        }
    }
    readersDone = true;
    for (auto& thread : writers) {
        thread.join();
    }
    EXPECT_EQ(failures.text(), "");
    EXPECT_GT(writes.load(), 0);
}

} // namespace
} // namespace varzelun::tools
