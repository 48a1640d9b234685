// The engine's speed on the 100,000-card reference deck: a full scan with every value's display
// text (what the database layer does when it builds a snapshot), one in-place update with its
// verification, 100,000 updates followed by one flush, 100,000 due keys set in one commit, and the walk
// of every page the file's structures name that the first change of an open file makes
// (Database::pageNamedPastEnd). The
// updates run on a copy of the file in the temporary folder.
//
//   JetBenchmark [--benchmark_filter=...]
#include "LargeDeckCopy.h"
#include "jet/Database.h"

#include <benchmark/benchmark.h>

namespace {

using namespace varzelun;

using varzelun::bench::haveLargeDeck;
using varzelun::bench::LargeDeckCopy;
using varzelun::bench::LargeDeckPath;

// A writable copy of the large deck with the place and key of every card.
struct UpdateTarget {
    LargeDeckCopy copy;
    std::unique_ptr<jet::Database> database;
    const jet::Table* book = nullptr;
    std::size_t id = 0;
    std::size_t ltime = 0;
    std::vector<std::pair<jet::RowLocation, jet::Value>> rows;

    UpdateTarget() {
        database = jet::Database::open(copy.path(), jet::OpenMode::ReadWrite);
        book = &database->table("book");
        id = book->columnIndex("ID");
        ltime = book->columnIndex("ltime");
        for (auto cursor = database->scan(*book); cursor.next();) {
            rows.emplace_back(cursor.location(), cursor.value(id));
        }
    }
    ~UpdateTarget() { database.reset(); }
    UpdateTarget(const UpdateTarget&) = delete;
    UpdateTarget& operator=(const UpdateTarget&) = delete;

    void set(std::size_t row, std::int64_t value) {
        database->setInteger(*book, rows[row].first, id, rows[row].second, ltime, value);
    }
};

void scanWithDisplayTexts(benchmark::State& state) {
    if (!haveLargeDeck(state)) {
        return;
    }
    for (auto _ : state) {
        const auto database = jet::Database::open(LargeDeckPath.string(), jet::OpenMode::ReadOnly);
        const jet::Table& book = database->table("book");
        std::size_t rows = 0;
        std::size_t bytes = 0;
        for (auto cursor = database->scan(book); cursor.next(); ++rows) {
            for (std::size_t i = 0; i < book.columns.size(); ++i) {
                bytes += cursor.displayText(i).size();
            }
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["rows"] = static_cast<double>(rows);
    }
}
BENCHMARK(scanWithDisplayTexts)->Unit(benchmark::kMillisecond);

void pagesNamedAgainstTheEnd(benchmark::State& state) {
    if (!haveLargeDeck(state)) {
        return;
    }
    const auto database = jet::Database::open(LargeDeckPath.string(), jet::OpenMode::ReadOnly);
    for (auto _ : state) {
        benchmark::DoNotOptimize(database->pageNamedPastEnd());
    }
}
BENCHMARK(pagesNamedAgainstTheEnd)->Unit(benchmark::kMicrosecond);

void oneUpdateWithVerification(benchmark::State& state) {
    if (!haveLargeDeck(state)) {
        return;
    }
    UpdateTarget target;
    std::size_t row = 0;
    for (auto _ : state) {
        target.set(row, static_cast<std::int64_t>(row));
        row = (row + 7919) % target.rows.size(); // spread over the file's pages
    }
}
BENCHMARK(oneUpdateWithVerification)->Unit(benchmark::kMicrosecond);

void hundredThousandUpdatesAndOneFlush(benchmark::State& state) {
    if (!haveLargeDeck(state)) {
        return;
    }
    UpdateTarget target;
    std::int64_t round = 0;
    for (auto _ : state) {
        for (std::size_t row = 0; row < target.rows.size(); ++row) {
            target.set(row, round + static_cast<std::int64_t>(row));
        }
        target.database->flush();
        ++round;
    }
    state.counters["updates"] = static_cast<double>(target.rows.size());
}
BENCHMARK(hundredThousandUpdatesAndOneFlush)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every card's due key in one batch: one commit that journals and writes every data page of the
// table, so the journal's checksums are a part of its cost.
void everyDueKeyInOneCommit(benchmark::State& state) {
    if (!haveLargeDeck(state)) {
        return;
    }
    UpdateTarget target;
    std::vector<jet::Database::IntegerChange> changes;
    changes.reserve(target.rows.size());
    std::int64_t round = 0;
    for (auto _ : state) {
        changes.clear();
        for (std::size_t row = 0; row < target.rows.size(); ++row) {
            changes.push_back({target.rows[row].first, target.rows[row].second, std::nullopt,
                               round + static_cast<std::int64_t>(row)});
        }
        target.database->setIntegers(*target.book, target.id, target.ltime, changes);
        ++round;
    }
}
BENCHMARK(everyDueKeyInOneCommit)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
