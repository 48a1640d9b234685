// Writes the fuzz targets' own small seed databases: jet_fuzz_seeds FOLDER [WRITES_FOLDER]. FOLDER
// gets plain databases (for jet_open_scan_fuzzer), WRITES_FOLDER the same databases each followed by a
// few writes in the encoding of FuzzHarness.h (for jet_write_sequence_fuzzer). Used by
// scripts/fuzz.sh next to the reference files, and alone when those are absent.
#include "jet/Writer.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace varzelun::jet;

namespace {

void save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps the bytes as they are; a text-mode stream on Windows would expand each
    // 0x0A and shift the pages after it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One write of the write-sequence target: what, on which table, row and column, and the value's seed.
enum Kind : std::uint8_t { Insert, Update, Remove, SetIntegers, Commit, Expect };
struct Write {
    // Goes out unchanged as the first byte of the write, so the order of the enumerators has to
    // match the codes 0 to 5 that decodeWrites in WriteSequence.cpp reads.
    Kind kind;
    std::uint8_t table;
    std::uint8_t row;
    std::uint8_t column;
    std::uint32_t seed;
};

// Appends 8 bytes per write to its own copy of the image. The reader splits the input at the last
// multiple of 4096 bytes, so the image must be whole pages and the writes must stay below one
// page; it reads at most 16 of them.
std::vector<std::uint8_t> withWrites(std::vector<std::uint8_t> image, const std::vector<Write>& writes) {
    for (const Write& write : writes) {
        image.insert(image.end(), {write.kind, write.table, write.row, write.column});
        for (std::size_t i = 0; i < 4; ++i) {
            // Lowest byte first, whatever the machine's byte order: 0x2000 becomes 00 20 00 00.
            image.push_back(static_cast<std::uint8_t>(write.seed >> (8 * i)));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: jet_fuzz_seeds FOLDER [WRITES_FOLDER]\n");
        return 2;
    }
    const std::string folder = argv[1];
    // An empty name means that no write sequences are wanted; the blocks below test for it.
    const std::string writes = argc == 3 ? argv[2] : "";
    {
        DatabaseWriter writer;
        writer.setCreationTime(44532.5);
        const auto book = writer.addTable({"book",
                                           {{"ID", ColumnType::Long, 0, true},
                                            {"Word", ColumnType::Text, 50},
                                            {"ltime", ColumnType::Long},
                                            {"Small", ColumnType::Byte},
                                            {"Mid", ColumnType::Integer},
                                            {"meaning", ColumnType::Memo}},
                                           {{"PrimaryKey", "ID", true, true}}});
        writer.addRow(book, {Cell(), "brief", 12, 1, -5, "کوتاه، مختصر"});
        writer.addRow(book, {Cell(), "smile 🙂", Cell(), Cell(), Cell(), Cell()});
        // 255 and 32767 are the largest values of an unsigned byte and a signed 16-bit integer,
        // and 5000 characters cannot fit in one 4096-byte page.
        writer.addRow(book, {Cell(), "long", 3, 255, 32767, std::string(5000, 'x')});
        save(folder + "/own-small.mdb", writer.image());
        if (!writes.empty()) {
            // The Commit splits the sequence: update and insert form the first change, the removal
            // the second, which SetIntegers commits before it writes. Its seed 1 has bit 0 set, so
            // the current values of "ltime" are checked too. The Expect is committed at the end of
            // the input.
            save(writes + "/own-small-mixed", withWrites(writer.image(), {{Update, 0, 0, 1, 5},
                                                                          {Insert, 0, 0, 0, 77},
                                                                          {Commit, 0, 0, 0, 0},
                                                                          {Remove, 0, 1, 0, 0},
                                                                          {SetIntegers, 0, 0, 2, 1},
                                                                          {Expect, 0, 0, 1, 1}}));
            // No Commit here, so the four writes share one change unless one is refused. Seed
            // 0x2000 asks for a memo of 8192 characters, and 0x10000 has its low 14 bits clear,
            // which gives an empty text.
            save(writes + "/own-small-memo", withWrites(writer.image(), {{Update, 0, 2, 5, 0x2000},
                                                                         {Insert, 0, 0, 0, 3},
                                                                         {Insert, 0, 0, 0, 9},
                                                                         {Update, 0, 0, 5, 0x10000}}));
        }
    }
    {
        DatabaseWriter writer;
        writer.setCreationTime(44532.5);
        // The only column is also the indexed one, so every value written to this table concerns
        // the index.
        const auto table = writer.addTable({"t", {{"Rank", ColumnType::Long}}, {{"RankIndex", "Rank", false, false}}});
        writer.addRow(table, {1});
        save(folder + "/own-indexed.mdb", writer.image());
        if (!writes.empty()) {
            save(writes + "/own-indexed",
                 withWrites(
                     writer.image(),
                     {{Insert, 0, 0, 0, 5}, {Update, 0, 0, 0, 2}, {SetIntegers, 0, 0, 0, 4}, {Remove, 0, 0, 0, 0}}));
        }
    }
    if (!writes.empty()) {
        // Indexes whose one leaf is nearly full: a few inserts split it.
        DatabaseWriter writer;
        writer.setCreationTime(44532.5);
        const auto table = writer.addTable(
            {"ranks",
             {{"ID", ColumnType::Long, 0, true}, {"Rank", ColumnType::Long}, {"Word", ColumnType::Text, 255}},
             {{"PrimaryKey", "ID", true, true}, {"RankIndex", "Rank", false, false}}});
        // Ranks 0, 10, 20 up to 5940, which makes 595 rows and leaves gaps for new ranks between
        // the old ones.
        for (std::int64_t rank = 0; rank < 5950; rank += 10) {
            writer.addRow(table, {Cell(), rank, "word"});
        }
        // The update's seed 0xFC is rank 252, which sorts between the existing 250 and 260, so the
        // row's entry in RankIndex has to move. The Expect starts at row 4 and asks for the key of
        // row 4 + 2 = 6.
        save(writes + "/own-splitting", withWrites(writer.image(), {{Insert, 0, 0, 0, 0x00000FF},
                                                                    {Insert, 0, 0, 0, 0x00100FE},
                                                                    {Insert, 0, 0, 0, 0x00200FD},
                                                                    {Update, 0, 3, 1, 0x00000FC},
                                                                    {Expect, 0, 4, 2, 2},
                                                                    {Remove, 0, 5, 0, 0}}));
    }
    return 0;
}
