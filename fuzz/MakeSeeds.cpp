// Writes the fuzz target's own small seed databases into a folder: jet_fuzz_seeds FOLDER. Used by
// scripts/fuzz.sh next to the reference files, and alone when those are absent.
#include "jet/Writer.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace varzelun::jet;

namespace {

void save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jet_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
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
        writer.addRow(book, {Cell(), "long", 3, 255, 32767, std::string(5000, 'x')});
        save(folder + "/own-small.mdb", writer.image());
    }
    {
        DatabaseWriter writer;
        writer.setCreationTime(44532.5);
        const auto table = writer.addTable({"t", {{"Rank", ColumnType::Long}}, {{"RankIndex", "Rank", false, false}}});
        writer.addRow(table, {1});
        save(folder + "/own-indexed.mdb", writer.image());
    }
    return 0;
}
