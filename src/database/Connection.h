// The connection `ADOC`: holds an OLE DB style connection string, opens the Jet engine and the SQL
// layer over it, and closes every data set when it goes down.
#pragma once

#include "jet/Database.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace varzelun::database {

class DataSet;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& connectionString() const { return m_connectionString; }
    void setConnectionString(std::string text);
    bool connected() const;
    // On: parse the string, check the provider, open "Data Source" read-write, build the SQL layer.
    // Off: close every data set registered on this connection, then the file.
    void setConnected(bool on);

    jet::Database& engine();  // connects first when down
    sqlite3* sql();            // connects first when down
    void flush();

    void attach(DataSet* dataSet);
    void detach(DataSet* dataSet);

private:
    std::string m_connectionString;
    std::unique_ptr<jet::Database> m_engine;
    sqlite3* m_sql = nullptr;
    std::vector<DataSet*> m_dataSets;
};

// Parses an OLE DB connection string into (key, value) pairs in order of appearance. Keys keep their
// spelling; compare them without regard to case.
std::vector<std::pair<std::string, std::string>> parseConnectionString(const std::string& text);
// Quotes a value so that ";", "=" and quotes in it stay part of it.
std::string quoteConnectionValue(const std::string& value);

} // namespace varzelun::database
