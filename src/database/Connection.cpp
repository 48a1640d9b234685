/*
 * Turns a connection string into an open Jet file with an SQL session over it, and takes both down
 * again. The engine pointer doubles as the connected state, so m_engine and m_session are set and
 * cleared together. Calls that need the file go through engine() or session(), which connect on
 * demand, while the status calls and flush leave a closed connection closed. Data sets register
 * themselves here so that they can be closed before the session they use.
 */
#include "database/Connection.h"

#include "SqlSession.h"
#include "database/DataSet.h"

#include "jet/Ascii.h"

#include <algorithm>

namespace varzelun::database {

namespace {

constexpr std::string_view JetProvider = "Microsoft.Jet.OLEDB.4.0";

// The value of the last pair named `key`, or nullopt.
std::optional<std::string> setting(const std::vector<std::pair<std::string, std::string>>& pairs,
                                   std::string_view key) {
    std::optional<std::string> value;
    for (const auto& [name, text] : pairs) {
        if (jet::equalsIgnoringCase(name, key)) {
            // Later pairs overwrite earlier ones, so the Data Source that openCardDatabase appends
            // wins over one already in the template text.
            value = text;
        }
    }
    return value;
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() {
    setConnected(false);
}

void Connection::setConnectionString(std::string text) {
    if (connected()) {
        throw Error("The connection string cannot change while the connection is open");
    }
    m_connectionString = std::move(text);
}

bool Connection::connected() const {
    return m_engine != nullptr;
}

void Connection::setConnected(bool on) {
    if (on == connected()) {
        return;
    }
    if (!on) {
        // Data sets first: they hold statements of the SQL layer, which reads through the engine.
        for (DataSet* dataSet : std::vector<DataSet*>(m_dataSets)) {
            // The loop walks a copy of the list because closing notifies listeners, and a listener
            // that attaches a data set would change m_dataSets.
            dataSet->connectionClosing();
        }
        m_session.reset();
        m_engine.reset();
        return;
    }

    const auto pairs = parseConnectionString(m_connectionString);
    const auto provider = setting(pairs, "Provider");
    if (!provider || provider->empty()) {
        throw Error("The connection string names no provider; a card database needs Provider=" +
                    std::string(JetProvider));
    }
    if (!jet::equalsIgnoringCase(*provider, JetProvider)) {
        throw Error("Provider '" + *provider +
                    "' is not supported; a card database needs Provider=" + std::string(JetProvider));
    }
    const auto dataSource = setting(pairs, "Data Source");
    if (!dataSource || dataSource->empty()) {
        throw Error("The connection string names no Data Source");
    }
    const auto mode = setting(pairs, "Mode");
    const bool readOnly = mode && jet::equalsIgnoringCase(*mode, "Read");

    // Engine and session stay in locals until both exist: if building the session throws, the
    // connection remains down.
    auto engine = jet::Database::open(*dataSource, readOnly ? jet::OpenMode::ReadOnly : jet::OpenMode::ReadWrite);
    auto session =
        std::make_unique<SqlSession>(*engine, *dataSource, WritableColumn{m_writableTable, m_writableColumn});
    m_engine = std::move(engine);
    m_session = std::move(session);
}

// The pair reaches the session only when setConnected builds it, so set it before connecting, as
// CardDatabase does in its constructor.
void Connection::setWritableColumn(std::string table, std::string column) {
    m_writableTable = std::move(table);
    m_writableColumn = std::move(column);
}

jet::Database& Connection::engine() {
    setConnected(true);
    return *m_engine;
}

jet::FileAtPath Connection::followPath() {
    return m_engine ? m_engine->followPath() : jet::FileAtPath::Same;
}

std::uint64_t Connection::fileGeneration() const {
    return m_engine ? m_engine->fileGeneration() : 0;
}

SqlSession& Connection::session() {
    setConnected(true);
    return *m_session;
}

void Connection::flush() {
    if (m_engine) {
        m_engine->flush();
    }
}

std::size_t Connection::writeByKeys(std::span<const KeyedValue> values, std::size_t* written) {
    return session().writeByKeys(values, written);
}

bool Connection::writeByKey(std::int64_t key, std::int64_t value, bool addToCurrent) {
    return session().writeByKey(key, value, addToCurrent);
}

void Connection::attach(DataSet* dataSet) {
    m_dataSets.push_back(dataSet);
}

void Connection::detach(DataSet* dataSet) {
    std::erase(m_dataSets, dataSet);
}

} // namespace varzelun::database
