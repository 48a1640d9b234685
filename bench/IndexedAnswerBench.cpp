// One answer on a deck whose ltime is indexed: setInteger, or updateIntegerByKey as the program
// answers, moves the row's index entry in a whole change (the writer's lock, the journal and its
// syncs), durable on return. Runs on a copy of deck-indexed-ltime.mdb in a fresh
// temporary folder.
//
//   indexed_answer_bench [--benchmark_filter=...]
#include "jet/Database.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

using namespace varzelun;

const std::filesystem::path IndexedDeckPath =
    std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures" / "deck-indexed-ltime.mdb";

void answerOnIndexedLtime(benchmark::State& state) {
    if (!std::filesystem::exists(IndexedDeckPath)) {
        state.SkipWithError("deck-indexed-ltime.mdb not found under VARZELUN_SHARED_DIR/fixtures");
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "varzelun-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path copy = folder / IndexedDeckPath.filename();
    std::filesystem::copy_file(IndexedDeckPath, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        const auto database = jet::Database::open(copy.string(), jet::OpenMode::ReadWrite);
        const jet::Table& book = database->table("book");
        const std::size_t id = book.columnIndex("ID");
        const std::size_t ltime = book.columnIndex("ltime");
        std::vector<std::pair<jet::RowLocation, jet::Value>> rows;
        for (auto cursor = database->scan(book); cursor.next();) {
            rows.emplace_back(cursor.location(), cursor.value(id));
        }
        std::size_t row = 0;
        std::int64_t value = 1000;
        for (auto _ : state) {
            if (state.range(0) == 0) {
                database->setInteger(book, rows[row].first, id, rows[row].second, ltime, ++value);
            } else {
                // As the program answers: the new key is the one in the file plus the step.
                const jet::RowLocation hint = rows[row].first;
                database->updateIntegerByKey(book, std::span(&hint, 1), id, rows[row].second, ltime, 7, true);
            }
            database->flush();
            row = (row + 7) % rows.size();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
// 0: a given key (setInteger); 1: a step added to the key in the file (updateIntegerByKey).
BENCHMARK(answerOnIndexedLtime)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
