// Data sets over the card database: a static snapshot of a statement's result, fetched when the
// data set opens, with a current row. Updates run later do not change an open snapshot.
//
// The four operations the program uses: reopen(statement), fieldText(column), next(), recordCount().
// Controls that show a column register it with bindField(); opening checks every bound column and
// fails with "<control>: Field '<column>' not found" (the data set then stays open).
#pragma once

#include "jet/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::database {

class Connection;
class DataSet;

// Told whenever a data set opens, closes or moves; the window's bound controls follow it this way.
class DataSetListener {
public:
    virtual ~DataSetListener() = default;
    virtual void dataSetChanged(const DataSet& dataSet) = 0;
};

class DataSet {
public:
    DataSet(std::string name, Connection& connection);
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const std::string& name() const { return m_name; }
    bool active() const { return m_active; }

    // The statement this data set runs; changing it closes the data set.
    void setStatement(std::string statement);
    const std::string& statement() const { return m_statement; }
    // Opens (connecting first when the connection is down): runs the statement and fetches the whole
    // result. On failure the data set stays closed, except for a missing bound column (see above).
    void open();
    void close();
    // Clears the statement, sets `statement` as its only text and opens.
    void reopen(std::string statement);

    // Display text of `column` on the current row: integers plain decimal, text as stored, empty for
    // null, for no current row and for a closed data set.
    std::string fieldText(std::string_view column) const;
    bool hasColumn(std::string_view column) const;
    // Moves one row forward; on the last row it stays and eof() becomes true.
    // Throws "<name>: Cannot perform this operation on a closed dataset" when closed.
    void next();
    bool eof() const;
    int recordCount() const; // throws like next() when closed
    std::size_t position() const { return m_position; }

    // Registers a control that shows `column`; checked at every opening.
    void bindField(std::string controlName, std::string column);
    void addListener(DataSetListener* listener);
    void removeListener(DataSetListener* listener);

protected:
    void notify();

private:
    std::string m_name;
    Connection& m_connection;
    std::string m_statement;
    bool m_active = false;
    std::vector<std::string> m_columns;            // result column names as the statement returns them
    std::vector<std::vector<std::string>> m_rows;  // display texts; a null is an empty text
    std::size_t m_position = 0;
    bool m_eof = false;
    std::vector<std::pair<std::string, std::string>> m_boundFields; // control name, column
    std::vector<DataSetListener*> m_listeners;
};

} // namespace varzelun::database
