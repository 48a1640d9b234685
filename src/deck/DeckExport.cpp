// Tables as CSV (DeckExport.h).
//
// A large table is read in parts of 64 pages by two threads at once: this one writes the even parts
// straight to the output, a helper decodes the odd ones into two buffers that this one writes in
// turn. Output order is storage order either way.
#include "deck/DeckExport.h"

#include "ByteScan.h"
#include "CsvFields.h"

#include "jet/Writer.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace varzelun::deck {

namespace {

enum class Quoting { None, Bytes, Text };

std::vector<Quoting> quotingOf(const jet::Table& table) {
    std::vector<Quoting> quoting;
    for (const jet::Column& column : table.columns) {
        switch (column.type) {
        case jet::ColumnType::Text:
        case jet::ColumnType::Memo:
            quoting.push_back(Quoting::Text);
            break;
        case jet::ColumnType::Boolean:
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long:
        case jet::ColumnType::Money:
        case jet::ColumnType::Single:
        case jet::ColumnType::Double:
        case jet::ColumnType::DateTime:
        case jet::ColumnType::Guid:
        case jet::ColumnType::Numeric:
            quoting.push_back(Quoting::None);
            break;
        default:
            quoting.push_back(Quoting::Bytes);
            break;
        }
    }
    return quoting;
}

// Appends the cursor's rows to `buffer`; `drain` is called after each row (it may empty the buffer).
template <typename Drain>
void writeRows(jet::TableCursor& cursor, const std::vector<Quoting>& quoting, std::string& buffer, Drain drain) {
    const std::size_t columns = quoting.size();
    while (cursor.next()) {
        for (std::size_t i = 0; i < columns; ++i) {
            if (i > 0) {
                buffer.push_back(',');
            }
            const std::size_t start = buffer.size();
            if (quoting[i] == Quoting::Text) {
                // The opening quote goes first, so that the text is decoded straight into place.
                buffer.push_back('"');
                cursor.appendDisplayText(i, buffer);
                if (buffer.size() == start + 1 && cursor.isNull(i)) {
                    buffer.pop_back();
                } else if (holdsAnyOf<'"'>(std::string_view(buffer).substr(start + 1))) {
                    closeCsvQuote(buffer, start + 1);
                } else {
                    buffer.push_back('"');
                }
            } else {
                cursor.appendDisplayText(i, buffer);
                if (quoting[i] == Quoting::Bytes) {
                    quoteCsvTail(buffer, start, false);
                }
            }
        }
        buffer += "\r\n";
        drain();
    }
}

// Rows are read in parts of this many pages; with two threads the helper takes every other part.
constexpr std::size_t PagesPerPart = 64;

// The helper thread's side of the hand-over: it fills two buffers in turn with the odd parts, and
// never runs more than two parts ahead, so memory stays small however large the table is.
class Helper {
public:
    Helper(std::vector<jet::TableCursor>& parts, const std::vector<Quoting>& quoting)
        : m_parts(parts), m_quoting(quoting), m_thread([this] { run(); }) {}
    ~Helper() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Waits for odd part `part`, hands its text to `use`, then frees its buffer. Rethrows the
    // helper's failure in that part.
    template <typename Use> void take(std::size_t part, Use use) {
        const std::size_t slot = (part / 2) % 2;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_full[slot]; });
        if (m_failure && m_failedPart == part) {
            std::rethrow_exception(m_failure);
        }
        lock.unlock();
        use(m_buffers[slot]);
        m_buffers[slot].clear();
        lock.lock();
        m_full[slot] = false;
        lock.unlock();
        m_changed.notify_all();
    }

private:
    void run() {
        for (std::size_t part = 1; part < m_parts.size(); part += 2) {
            const std::size_t slot = (part / 2) % 2;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_full[slot] || m_stop; });
                if (m_stop) {
                    return;
                }
            }
            try {
                writeRows(m_parts[part], m_quoting, m_buffers[slot], [] {});
            } catch (...) {
                const std::lock_guard lock(m_mutex);
                m_failure = std::current_exception();
                m_failedPart = part;
                m_full[slot] = true;
                m_changed.notify_all();
                return;
            }
            {
                const std::lock_guard lock(m_mutex);
                m_full[slot] = true;
            }
            m_changed.notify_all();
        }
    }

    std::vector<jet::TableCursor>& m_parts;
    const std::vector<Quoting>& m_quoting;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<std::string, 2> m_buffers;
    std::array<bool, 2> m_full{};
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::size_t m_failedPart = 0;
    std::thread m_thread; // last: starts once everything above exists
};

// The text is handed on in pieces of at least this many bytes.
constexpr std::size_t PieceSize = 1 << 18;

} // namespace

void writeTableCsv(const jet::Database& database, const std::string& tableName,
                   const std::function<void(std::string_view text)>& write) {
    const jet::Table& table = database.table(tableName);
    const std::vector<Quoting> quoting = quotingOf(table);
    std::string buffer;
    buffer.reserve(PieceSize + (PieceSize >> 2));
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) {
            buffer.push_back(',');
        }
        appendCsvField(table.columns[i].name, false, buffer);
    }
    buffer += "\r\n";

    const auto drain = [&] {
        if (buffer.size() >= PieceSize) {
            write(buffer);
            buffer.clear();
        }
    };
    const auto flush = [&] {
        if (!buffer.empty()) {
            write(buffer);
            buffer.clear();
        }
    };
    if (std::thread::hardware_concurrency() < 2) {
        auto cursor = database.scan(table);
        writeRows(cursor, quoting, buffer, drain);
        flush();
        return;
    }
    // Parts in order: the even ones here, straight into the buffer; the odd ones from the helper.
    std::vector<jet::TableCursor> parts = database.scanInParts(table, std::size_t{1} << 20, PagesPerPart);
    std::optional<Helper> helper;
    if (parts.size() > 1) {
        helper.emplace(parts, quoting);
    }
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (part % 2 == 0) {
            writeRows(parts[part], quoting, buffer, drain);
        } else {
            helper->take(part, [&](const std::string& text) {
                flush();
                if (!text.empty()) {
                    write(text);
                }
            });
        }
    }
    flush();
}

void exportBook(const std::string& deck, const std::string& csvPath) {
    const auto database = jet::Database::open(deck, jet::OpenMode::ReadOnly);
    const auto reading = database->readTransaction(); // the definition and the rows of one state
    database->table("book");                          // a deck without book writes no file
    jet::FileBeside file(csvPath);                    // removed again unless placed
    writeTableCsv(*database, "book", [&file](std::string_view text) { file.write(text); });
    file.place(jet::SaveMode::Overwrite);
}

} // namespace varzelun::deck
