// Helpers for the engine's tests.
#include "JetTestSupport.h"

#include "jet/Writer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varzelun::jet::testing {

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
    const auto note = [&](std::size_t i) { return notes[i] ? Cell(*notes[i]) : Cell(); };
    writer.addRow(cards, {Cell(), "alpha", 10, 1, -5, note(0)});
    writer.addRow(cards, {Cell(), "βeta 🙂", Cell(), Cell(), Cell(), note(1)});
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

std::unique_ptr<Database> openImage(std::vector<std::uint8_t> bytes, OpenMode mode) {
    return Database::open(std::make_unique<MemoryFile>(std::move(bytes)), "image.mdb", mode);
}

std::string sharedDir() {
    const std::string dir = VARZELUN_SHARED_DIR;
    return std::filesystem::is_directory(dir + "/fixtures") ? dir : std::string();
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::size_t> differingOffsets(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> offsets;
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
    for (auto cursor = database.scan(table); cursor.next();) {
        std::vector<std::string> row;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            row.push_back(cursor.isNull(i) ? std::string("<null>") : cursor.displayText(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

std::string slurp(int descriptor) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    const std::string errorPath =
        std::filesystem::temp_directory_path() / ("jet-test-stderr-" + std::to_string(::getpid()));
    int out[2];
    if (::pipe(out) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    result.output = slurp(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream error(errorPath, std::ios::binary);
    result.error.assign(std::istreambuf_iterator<char>(error), std::istreambuf_iterator<char>());
    std::filesystem::remove(errorPath);
    return result;
}

} // namespace varzelun::jet::testing
