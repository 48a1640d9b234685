// How fast new card databases are made: 100,000 cards must take well under 2 seconds.
//
//   WriterImage/100000     build the file image in memory (rows, memo pages, index, maps)
//   WriterSave/100000      the same plus writing, fsync and rename into place
//   CopyBaseline/100000    only writing, fsync and renaming a buffer of the same size: the floor
//                          that the disk sets, for a ratio within the same run
//   CreateCommand/100000   `varzelun-deck create` on a CSV word list, as a user runs it
#include "jet/Writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace {

using namespace varzelun::jet;

std::string tempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varzelun-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

struct Folder {
    std::string path = tempFolder();
    ~Folder() { std::filesystem::remove_all(path); }
};

// A card as a word list might hold it: an English word, a Persian meaning, synonyms, an explanation
// and an example sentence.
struct CardTexts {
    std::string word, meaning, synonym, explanation, example;
};

CardTexts card(std::int64_t i) {
    const auto n = std::to_string(i);
    return {"word" + n, "معني شماره " + n + " با توضيح كوتاه", "synonym" + n + ", another" + n,
            "A short explanation of word" + n + ".", "An example sentence that uses word" + n + " once."};
}

DatabaseWriter deck(std::int64_t cards) {
    DatabaseWriter writer;
    const auto book = writer.addTable({"book",
                                       {{"ID", ColumnType::Long, 0, true},
                                        {"Word", ColumnType::Text},
                                        {"ltime", ColumnType::Long},
                                        {"meaning", ColumnType::Text},
                                        {"synonym", ColumnType::Text},
                                        {"difinition", ColumnType::Text},
                                        {"antonym", ColumnType::Text}},
                                       {{"PrimaryKey", "ID", true, true}}});
    for (std::int64_t i = 1; i <= cards; ++i) {
        auto texts = card(i);
        writer.addRow(book, {Cell{}, Cell{std::move(texts.word)}, Cell{i}, Cell{std::move(texts.meaning)},
                             Cell{std::move(texts.synonym)}, Cell{std::move(texts.explanation)},
                             Cell{std::move(texts.example)}});
    }
    const auto setting = writer.addTable({"Setting",
                                          {{"BName", ColumnType::Text},
                                           {"CycleTime", ColumnType::Long},
                                           {"NumberCart", ColumnType::Long},
                                           {"CyclePayam", ColumnType::Long}},
                                          {}});
    writer.addRow(setting, {Cell{"bench"}, Cell{20}, Cell{5}, Cell{45}});
    writer.addTable({"payam", {{"Jomle", ColumnType::Text}}, {}});
    return writer;
}

void WriterImage(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto writer = deck(state.range(0));
        const auto image = writer.image();
        bytes = image.size();
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void WriterSave(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        const auto writer = deck(state.range(0));
        writer.save(folder.path + "/deck.mdb", SaveMode::Overwrite);
    }
}

void CopyBaseline(benchmark::State& state) {
    Folder folder;
    const auto image = deck(state.range(0)).image();
    for (auto _ : state) {
        writeFileAtomically(folder.path + "/copy.mdb", {std::span<const std::uint8_t>(image)}, SaveMode::Overwrite);
    }
}

void CreateCommand(benchmark::State& state) {
    Folder folder;
    const auto csv = folder.path + "/words.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "Word,meaning,synonym,difinition,antonym\r\n";
        for (std::int64_t i = 1; i <= state.range(0); ++i) {
            const auto texts = card(i);
            out << texts.word << ',' << texts.meaning << ",\"" << texts.synonym << "\"," << texts.explanation << ','
                << texts.example << "\r\n";
        }
    }
    const std::string command = std::string("'") + VARZELUN_DECK + "' create '" + folder.path + "/deck.mdb' --from '" +
                                csv + "' --force > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("varzelun-deck create failed");
            break;
        }
    }
}

BENCHMARK(WriterImage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriterSave)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyBaseline)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateCommand)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
