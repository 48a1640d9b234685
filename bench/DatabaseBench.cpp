// The card database layer on the 100,000-card reference deck: reopening QBT with the due order and
// with the alphabetical order (the whole snapshot built), connecting and building the first due
// order, one due-key update without and with its flush, and, as the baseline of the same run, the
// engine's bare scan with every display text.
// Everything runs on a copy of the deck in the temporary folder.
//
//   database_bench [--benchmark_filter=...]
#include "LargeDeckCopy.h"
#include "database/CardDatabase.h"

#include "jet/Database.h"

#include <benchmark/benchmark.h>

namespace {

using namespace varzelun;

using varzelun::bench::haveLargeDeck;
using varzelun::bench::LargeDeckCopy;

// A writable copy of the large deck, connected, with the IDs of its cards in due order.
struct Deck {
    LargeDeckCopy copy;
    database::CardDatabase db;
    std::vector<std::string> ids;

    Deck() {
        db.openCardDatabase(database::ConnectionTemplate, copy.path());
        db.QBT.reopen(database::DueOrderStatement);
        for (int i = 0; i < db.QBT.recordCount(); ++i, db.QBT.next()) {
            ids.push_back(db.QBT.fieldText("ID"));
        }
    }
    ~Deck() { db.ADOC.setConnected(false); }
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;
};

Deck* deck(benchmark::State& state) {
    if (!haveLargeDeck(state)) {
        return nullptr;
    }
    static Deck shared;
    return &shared;
}

void reopen(benchmark::State& state, const char* statement) {
    Deck* large = deck(state);
    if (large == nullptr) {
        return;
    }
    for (auto _ : state) {
        large->db.QBT.reopen(statement);
        benchmark::DoNotOptimize(large->db.QBT.recordCount());
    }
    state.counters["cards"] = large->db.QBT.recordCount();
}

void BM_ReopenDueOrder(benchmark::State& state) {
    reopen(state, database::DueOrderStatement);
}
BENCHMARK(BM_ReopenDueOrder)->Unit(benchmark::kMillisecond);

void BM_ReopenAlphabeticalOrder(benchmark::State& state) {
    reopen(state, database::AlphabeticalStatement);
}
BENCHMARK(BM_ReopenAlphabeticalOrder)->Unit(benchmark::kMillisecond);

// What a user waits for after picking the deck: connect, open the settings, build the due order
// from cold (no memory of an earlier snapshot to reuse).
void BM_ConnectAndFirstDueOrder(benchmark::State& state) {
    Deck* large = deck(state);
    if (large == nullptr) {
        return;
    }
    for (auto _ : state) {
        database::CardDatabase db;
        db.openCardDatabase(database::ConnectionTemplate, large->copy.path());
        db.QBT.reopen(database::DueOrderStatement);
        benchmark::DoNotOptimize(db.QBT.recordCount());
    }
}
BENCHMARK(BM_ConnectAndFirstDueOrder)->Unit(benchmark::kMillisecond);

// The engine alone: every row with every display text, as the due order must read it.
void BM_EngineScanAllTexts(benchmark::State& state) {
    Deck* large = deck(state);
    if (large == nullptr) {
        return;
    }
    auto engine = jet::Database::open(large->copy.path(), jet::OpenMode::ReadOnly);
    const jet::Table& book = engine->table("book");
    std::string text;
    for (auto _ : state) {
        for (auto cursor = engine->scan(book); cursor.next();) {
            for (std::size_t column = 0; column < book.columns.size(); ++column) {
                text.clear();
                cursor.appendDisplayText(column, text);
                benchmark::DoNotOptimize(text.data());
            }
        }
    }
}
BENCHMARK(BM_EngineScanAllTexts)->Unit(benchmark::kMillisecond);

// One answer's update, cards taken in turn; the value keeps every key within 32 bits.
void update(benchmark::State& state, const char* statement, bool flush) {
    Deck* large = deck(state);
    if (large == nullptr) {
        return;
    }
    large->db.QBT.reopen(database::DueOrderStatement); // fills the row cache, as every batch does
    std::size_t next = 0;
    std::int32_t value = 1;
    for (auto _ : state) {
        large->db.executeUpdate(statement, value, large->ids[next]);
        if (flush) {
            large->db.flush();
        }
        next = (next + 1) % large->ids.size();
        value = -value;
    }
}

void BM_SetDueKey(benchmark::State& state) {
    update(state, database::SetDueKeyStatement, false);
}
BENCHMARK(BM_SetDueKey)->Unit(benchmark::kMicrosecond);

void BM_ShiftDueKey(benchmark::State& state) {
    update(state, database::ShiftDueKeyStatement, false);
}
BENCHMARK(BM_ShiftDueKey)->Unit(benchmark::kMicrosecond);

void BM_SetDueKeyAndFlush(benchmark::State& state) {
    update(state, database::SetDueKeyStatement, true);
}
BENCHMARK(BM_SetDueKeyAndFlush)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
