// Helpers for the engine's tests.
#include "JetTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace varzelun::jet::testing {

// Builds database images in memory with the writer, opens them, and reads tables and files back in
// forms that tests can compare. The note values live in their own function so that smallImage()
// stores the same list that a test later expects. Bytes pass between the helpers as plain vectors,
// so an image can be opened in memory or written to disk first.
std::vector<std::optional<std::string>> smallImageNotes() {
    std::string persian;
    for (int i = 0; i < 600; ++i) {
        persian += "کتاب "; // 3000 characters, stored uncompressed
    }
    return {
        std::string("short"),    std::nullopt, std::string(65, 'm'), std::string(4077, 'c'),
        std::string(10000, 'x'), persian,
    };
}

std::vector<std::uint8_t> smallImage() {
    DatabaseWriter writer;
    writer.setCreationTime(44532.5);
    const auto cards = writer.addTable({"cards",
                                        {{"ID", ColumnType::Long, 0, true},
                                         {"Word", ColumnType::Text, 50},
                                         {"ltime", ColumnType::Long},
                                         {"Small", ColumnType::Byte},
                                         {"Mid", ColumnType::Integer},
                                         {"Note", ColumnType::Memo}},
                                        {{"PrimaryKey", "ID", true, true}}});
    const auto notes = smallImageNotes();
    // A nullopt becomes an empty cell, which is a null, not an empty text. The index is the row's
    // position, so adding a row means adding a note at the same place.
    const auto note = [&](std::size_t i) { return notes[i] ? Cell(*notes[i]) : Cell(); };
    writer.addRow(cards, {Cell(), "alpha", 10, 1, -5, note(0)});
    writer.addRow(cards, {Cell(), "βeta 🙂", Cell(), Cell(), Cell(), note(1)});
    // Rows three and four hold opposite limits: ltime -2147483648 with Mid 32767, then 2147483647
    // with -32768.
    writer.addRow(cards, {Cell(), "", std::int64_t{-2147483648LL}, 255, 32767, note(2)});
    writer.addRow(cards, {Cell(), "delta", 2147483647, 0, -32768, note(3)});
    writer.addRow(cards, {Cell(), "epsilon", 0, Cell(), 7, note(4)});
    writer.addRow(cards, {Cell(), "کتاب", 3, 9, Cell(), note(5)});
    const auto ranked = writer.addTable(
        {"ranked", {{"ID", ColumnType::Long}, {"Rank", ColumnType::Long}}, {{"RankIndex", "Rank", false, false}}});
    writer.addRow(ranked, {1, 100});
    writer.addRow(ranked, {2, 200});
    return writer.image();
}

std::size_t addPlainTable(DatabaseWriter& writer, const std::string& thirdNote) {
    const auto plain = writer.addTable({"plain",
                                        {{"ID", ColumnType::Long, 0, true},
                                         {"Word", ColumnType::Text, 255},
                                         {"ltime", ColumnType::Long},
                                         {"Note", ColumnType::Memo}},
                                        {}});
    writer.addRow(plain, {Cell(), "one", 1, "inline"});
    writer.addRow(plain, {Cell(), "two", 2, std::string(900, 's')});
    writer.addRow(plain, {Cell(), "three", 3, thirdNote});
    // The image is not built here, so the caller can still add rows to the table under this
    // number.
    return plain;
}

// The image is held in memory; "image.mdb" is only the name given to the engine.
std::unique_ptr<Database> openImage(std::vector<std::uint8_t> bytes, OpenMode mode) {
    return Database::open(std::make_unique<MemoryFile>(std::move(bytes)), "image.mdb", mode);
}

std::string sharedDir() {
    const std::string dir = VARZELUN_SHARED_DIR;
    // Only fixtures/ is checked, so a non-empty result does not prove that corpus/ is there.
    return std::filesystem::is_directory(dir + "/fixtures") ? dir : std::string();
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::size_t> differingOffsets(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> offsets;
    // Stops at the shorter image: {1, 2, 3} against {1, 9} gives {1}, and the extra byte goes
    // unreported.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            offsets.push_back(i);
        }
    }
    return offsets;
}

std::vector<std::vector<std::string>> dumpTable(const Database& database, const std::string& tableName) {
    const Table& table = database.table(tableName);
    std::vector<std::vector<std::string>> rows;
    // Rows keep the cursor's order, so a test that does not care about order must sort them.
    for (auto cursor = database.scan(table); cursor.next();) {
        std::vector<std::string> row;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            // Null gets its own marker, which keeps it apart from an empty text.
            row.push_back(cursor.isNull(i) ? std::string("<null>") : cursor.displayText(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace varzelun::jet::testing
