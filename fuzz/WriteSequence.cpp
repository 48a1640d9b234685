// One input of the write-sequence fuzz target: an image and the writes to apply to it (FuzzHarness.h
// describes the encoding), with the check that commits never break a file that read cleanly.
#include "FuzzHarness.h"

#include "jet/Database.h"
#include "jet/File.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::fuzz {

namespace {

// An image is cut down to a multiple of this size, so the bytes left over for writes never fill a
// page.
constexpr std::size_t PageSize = 4096;
constexpr std::size_t WriteSize = 8;
// Bounds the cost of one input: each successful commit reopens and rereads the whole image, and
// 4095 spare bytes could otherwise hold 511 writes.
constexpr std::size_t MaxWrites = 16;
constexpr std::size_t MaxRowsScanned = 256;
constexpr std::size_t MaxRowsSetAtOnce = 3;

// The order is part of the input encoding: decodeWrites casts a byte modulo KindCount straight to
// Kind, so reordering changes what saved inputs do, and a new kind needs a higher KindCount.
enum class Kind : std::uint8_t { Insert, Update, Remove, SetIntegers, Commit, Expect };
constexpr std::uint8_t KindCount = 6;

// Table, row and column stay raw bytes here, because the counts they are reduced by are known only
// when the write is applied.
struct Write {
    Kind kind{};
    std::uint8_t table = 0;
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    std::uint32_t seed = 0;
};

// A rest shorter than WriteSize is dropped: 20 bytes give two writes and leave 4 unused.
std::vector<Write> decodeWrites(const std::uint8_t* data, std::size_t size) {
    std::vector<Write> writes;
    for (std::size_t at = 0; at + WriteSize <= size && writes.size() < MaxWrites; at += WriteSize) {
        const std::uint8_t* w = data + at;
        // The casts come before the shifts because a byte promotes to int, where a shift by 24
        // could reach the sign bit. Bytes 01 02 00 00 give 0x0201, or 513, on any host.
        writes.push_back({static_cast<Kind>(w[0] % KindCount), w[1], w[2], w[3],
                          static_cast<std::uint32_t>(w[4]) | static_cast<std::uint32_t>(w[5]) << 8 |
                              static_cast<std::uint32_t>(w[6]) << 16 | static_cast<std::uint32_t>(w[7]) << 24});
    }
    return writes;
}

// The length counts characters, not bytes. Bits 16 and 17 of the seed choose the alphabet, apart
// from the lower bits that valueFor takes the length from.
std::string textOf(std::uint32_t seed, std::size_t length) {
    static const char* const Alphabets[] = {"abcdefghijklmnopqrstuvwxyz", "کتابزنیدم", "co-op can't éd ß", "🙂x\t"};
    const std::string alphabet = Alphabets[(seed >> 16) & 3u];
    std::string text;
    // Whole UTF-8 sequences only: step over the alphabet by characters.
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < alphabet.size();) {
        std::size_t end = i + 1;
        while (end < alphabet.size() && (static_cast<unsigned char>(alphabet[end]) & 0xC0u) == 0x80u) {
            ++end;
        }
        characters.push_back(alphabet.substr(i, end - i));
        i = end;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Steps of 7 mix the characters: with seed 0 the Latin alphabet gives a, h, o, v, c.
        text += characters[(seed + i * 7u) % characters.size()];
    }
    return text;
}

jet::Value real(jet::Value::Kind kind, double number) {
    jet::Value value;
    value.kind = kind;
    value.real = number;
    return value;
}

// A value for `column` made from `seed`: mostly one the column takes, sometimes one it refuses.
jet::Value valueFor(const jet::Column& column, std::uint32_t seed) {
    using jet::ColumnType;
    // Seeds from 0xF0000000 up become null, so the numbers -268435456 to -1 never reach the cases
    // below.
    if ((seed >> 28) == 0xFu) {
        return jet::Value::null();
    }
    const auto number = static_cast<std::int32_t>(seed);
    switch (column.type) {
    case ColumnType::Boolean:
        return jet::Value::ofInteger(seed & 1u);
    case ColumnType::Byte:
        // The remainder keeps the sign, giving -259 to 259, so some values fall outside a byte's 0
        // to 255.
        return jet::Value::ofInteger(number % 260);
    case ColumnType::Integer:
        // Gives -32999 to 32999, slightly past both ends of a 16-bit integer.
        return jet::Value::ofInteger(number % 33000);
    case ColumnType::Long:
        return jet::Value::ofInteger(number);
    case ColumnType::Money: {
        jet::Value value;
        value.kind = jet::Value::Kind::Money;
        value.integer = number;
        return value;
    }
    case ColumnType::Single:
    case ColumnType::Double:
        // Sixteenths are exact in a double (24 gives 1.5), but large ones need more digits than a
        // Single holds.
        return real(jet::Value::Kind::Float, number / 16.0);
    case ColumnType::DateTime:
        // The low byte also supplies the fraction: seed 384 gives 384 + 128/256, or 384.5.
        return real(jet::Value::Kind::DateTime, (number % 80000) + (seed & 0xFFu) / 256.0);
    case ColumnType::Text:
        // Lengths run up to two characters past half the column's size: size 20 gives 0 to 12. The
        // added 3 also keeps the divisor above zero when the size is 0.
        return jet::Value::ofText(textOf(seed, (seed & 0xFFu) % (column.size / 2u + 3u)));
    case ColumnType::Memo:
        // Up to 16383 characters, so a memo can be longer than a page.
        return jet::Value::ofText(textOf(seed, seed & 0x3FFFu));
    case ColumnType::Numeric: {
        jet::Value value;
        value.kind = jet::Value::Kind::Numeric;
        value.text = std::to_string(number);
        return value;
    }
    case ColumnType::Guid: {
        static constexpr char Hex[] = "0123456789ABCDEF";
        jet::Value value;
        value.kind = jet::Value::Kind::Guid;
        value.text = "{";
        for (std::size_t i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20) {
                value.text += '-';
            }
            // Takes the seed's eight hex digits from the lowest up, four times over: 0x12345678
            // gives {87654321-8765-4321-8765-432187654321}.
            value.text += Hex[(seed >> (i % 8 * 4)) & 0xFu];
        }
        value.text += '}';
        return value;
    }
    default:
        return jet::Value::null();
    }
}

// A row and the values a write needs from it.
struct Row {
    jet::RowLocation where;
    jet::Value key;
};

std::vector<Row> scanRows(const jet::Database& database, const jet::Table& table) {
    std::vector<Row> rows;
    // The size is tested before the cursor moves, so no row past the limit is read.
    for (auto cursor = database.scan(table); rows.size() < MaxRowsScanned && cursor.next();) {
        rows.push_back({cursor.location(), table.columns.empty() ? jet::Value::null() : cursor.value(0)});
    }
    return rows;
}

bool isInteger(jet::ColumnType type) {
    return type == jet::ColumnType::Byte || type == jet::ColumnType::Integer || type == jet::ColumnType::Long;
}

// Runs the decoded writes against one writable database, with at most one change open at a time.
// Insert, Update, Remove and Expect gather in that change until commit or abandon ends it.
class Sequence {
public:
    Sequence(std::vector<std::uint8_t> image, bool cleanBefore) : m_cleanBefore(cleanBefore) {
        auto memory = std::make_unique<jet::MemoryFile>(std::move(image), true, "fuzz.mdb");
        // The pointer must be taken before the file moves into the database; check later reads the
        // image through it.
        m_file = memory.get();
        m_database = jet::Database::open(std::move(memory), "fuzz.mdb", jet::OpenMode::ReadWrite);
        m_tables = m_database->tableNames();
    }

    void apply(const Write& write) {
        if (m_tables.empty()) {
            return;
        }
        const jet::Table& table = m_database->table(m_tables[write.table % m_tables.size()]);
        if (table.columns.empty()) {
            return;
        }
        const std::size_t column = write.column % table.columns.size();
        switch (write.kind) {
        case Kind::Insert: {
            std::vector<jet::Value> values;
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                // Auto-number columns are left null. Each other column gets its own seed, wrapping
                // at 32 bits: from seed 5, column 0 uses 5 and column 1 uses 10 + 0x9E3779B9.
                values.push_back(table.columns[i].autoNumber
                                     ? jet::Value::null()
                                     : valueFor(table.columns[i], write.seed * static_cast<std::uint32_t>(i + 1) +
                                                                      static_cast<std::uint32_t>(i) * 0x9E3779B9u));
            }
            change().insert(table, values);
            break;
        }
        case Kind::Update:
            // An empty table skips the write without starting a change, since change() is called
            // only once a row is found.
            if (const auto row = pick(table, write.row)) {
                change().update(table, row->where, column, valueFor(table.columns[column], write.seed));
            }
            break;
        case Kind::Remove:
            if (const auto row = pick(table, write.row)) {
                change().remove(table, row->where);
            }
            break;
        case Kind::Expect: {
            // The key of another row, most of the time: found through a unique index or refused.
            const std::vector<Row> rows = scanRows(*m_database, table);
            if (!rows.empty()) {
                const Row& at = rows[write.row % rows.size()];
                // With 10 rows, row 3 and seed 14, the location comes from row 3 and the key from
                // row 17 % 10 = 7. A seed of 20 would pair row 3 with its own key.
                const Row& keyed = rows[(write.row + write.seed) % rows.size()];
                const jet::RowLocation found = change().expect(table, at.where, 0, keyed.key);
                // The shift clears the top three bits, so the seed rule for null cannot apply
                // here.
                change().update(table, found, column, valueFor(table.columns[column], write.seed >> 3));
            }
            break;
        }
        case Kind::Commit:
            commit();
            break;
        case Kind::SetIntegers:
            // setIntegers goes to the database directly, not through a Change, so the open change
            // is finished first. If that commit throws, the integers are not set.
            commit();
            setIntegers(table, write);
            break;
        }
    }

    // Commits the change under way, if any, and checks that the file still reads.
    void commit() {
        if (!m_change) {
            return;
        }
        // The change is moved out and the member cleared before committing, so a commit or check
        // that throws leaves no finished change for the next write to reuse.
        jet::Database::Change change = std::move(*m_change);
        m_change.reset();
        change.commit();
        check();
    }

    void abandon() { m_change.reset(); }

private:
    // Starts a change on first use, so consecutive writes share it. The reference holds until
    // commit or abandon.
    jet::Database::Change& change() {
        if (!m_change) {
            m_change.emplace(m_database->begin());
        }
        return *m_change;
    }

    // Scans afresh for each call, since earlier writes may have added, moved or removed rows. With
    // 3 rows, byte 200 picks position 2.
    std::optional<Row> pick(const jet::Table& table, std::uint8_t row) const {
        const std::vector<Row> rows = scanRows(*m_database, table);
        if (rows.empty()) {
            return std::nullopt;
        }
        return rows[row % rows.size()];
    }

    // Up to three rows from `write.row` on, the first integer column from `write.column` on; bit 0 of
    // the seed also checks each row's current value.
    void setIntegers(const jet::Table& table, const Write& write) {
        std::size_t column = write.column % table.columns.size();
        // The search wraps and stops after one full round: from column 3 of 4 it tries 3, 0, 1, 2.
        // With no integer column it ends back at the starting one.
        for (std::size_t tried = 0; tried < table.columns.size() && !isInteger(table.columns[column].type); ++tried) {
            column = (column + 1) % table.columns.size();
        }
        std::vector<jet::Database::IntegerChange> changes;
        std::vector<Row> rows;
        for (auto cursor = m_database->scan(table); rows.size() < MaxRowsScanned && cursor.next();) {
            rows.push_back({cursor.location(), cursor.value(0)});
            if (rows.size() > write.row && changes.size() < MaxRowsSetAtOnce) {
                jet::Database::IntegerChange one;
                one.where = rows.back().where;
                one.key = rows.back().key;
                if (write.seed & 1u) {
                    const jet::Value now = cursor.value(column);
                    one.expected = now.isNull() ? std::nullopt : std::optional<std::int64_t>(now.integer);
                }
                const jet::Value value =
                    valueFor(table.columns[column], write.seed + static_cast<std::uint32_t>(changes.size()));
                one.value = value.isNull() ? std::nullopt : std::optional<std::int64_t>(value.integer);
                changes.push_back(std::move(one));
            }
        }
        m_database->setIntegers(table, 0, column, changes);
        check();
    }

    // The image as it is now must open and read completely if the input's did.
    void check() const {
        try {
            // Opens a second database from the file's bytes, so the check sees what was written
            // and not what m_database holds in memory.
            const auto reopened = jet::Database::open(std::make_unique<jet::MemoryFile>(m_file->bytes(), false),
                                                      "fuzz.mdb", jet::OpenMode::ReadOnly);
            readEverything(*reopened);
        } catch (const Error& error) {
            // An input that was already malformed may stay unreadable; only a file that read
            // completely before counts as broken. BrokenByWrites is not an Error, so the handlers
            // in applyWriteSequence let it through.
            if (m_cleanBefore) {
                throw BrokenByWrites(std::string("the file read cleanly before the writes, not after: ") +
                                     error.what());
            }
        }
    }

    bool m_cleanBefore;
    jet::MemoryFile* m_file = nullptr;
    std::unique_ptr<jet::Database> m_database;
    std::vector<std::string> m_tables;
    // Declared after m_database so that it is destroyed first, while the database it came from
    // still exists.
    std::optional<jet::Database::Change> m_change;
};

} // namespace

void applyWriteSequence(const std::uint8_t* data, std::size_t size) {
    // An input of 8200 bytes gives an image of 8192 and one write; one under 4096 bytes gives an
    // empty image.
    const std::size_t imageSize = size / PageSize * PageSize;
    const std::vector<std::uint8_t> image(data, data + imageSize);
    const std::vector<Write> writes = decodeWrites(data + imageSize, size - imageSize);
    bool cleanBefore = false;
    try {
        const auto database =
            jet::Database::open(std::make_unique<jet::MemoryFile>(image, false), "fuzz.mdb", jet::OpenMode::ReadOnly);
        readEverything(*database);
        // Set only after the full read returns. A failed read does not end the run: the writes are
        // still tried if the image opens for writing.
        cleanBefore = true;
    } catch (const InternalError&) {
        throw; // a bug of ours: a finding
    } catch (const Error&) {
    }
    std::optional<Sequence> sequence;
    try {
        sequence.emplace(image, cleanBefore);
    } catch (const InternalError&) {
        throw; // a bug of ours: a finding
    } catch (const Error&) {
        return;
    }
    for (const Write& write : writes) {
        try {
            sequence->apply(write);
        } catch (const InternalError&) {
            throw; // a bug of ours: a finding
        } catch (const Error&) {
            // Drops the whole open change, not just the refused write: two inserts followed by a
            // refused update are all lost. The next write starts afresh.
            sequence->abandon();
        }
    }
    try {
        // Writes after the last Commit are still pending here; without this they would never be
        // committed or checked.
        sequence->commit();
    } catch (const InternalError&) {
        throw; // a bug of ours: a finding
    } catch (const Error&) {
    }
}

} // namespace varzelun::fuzz
