// One answer on a deck whose ltime is indexed: setInteger moves the row's index entry (a whole change
// with its journal) and flush() makes it durable. Runs on a copy of deck-indexed-ltime.mdb in a fresh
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
            database->setInteger(book, rows[row].first, id, rows[row].second, ltime, ++value);
            database->flush();
            row = (row + 7) % rows.size();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(answerOnIndexedLtime)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
