// RFC 4180 reading for the tests.
#include "Csv.h"

namespace varzelun::testsupport {

// Walks the text once, with `quoted` saying whether the current character lies inside quotes,
// where commas and line breaks are plain data. A blank line gives a record with one nullopt field.
std::vector<CsvRecord> parseCsv(const std::string& text) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    const auto endField = [&] {
        // `wasQuoted` tells an empty quoted field from a missing one: `a,,""` gives "a", nullopt
        // and "".
        record.push_back(field.empty() && !wasQuoted ? std::nullopt : std::optional<std::string>(field));
        field.clear();
        wasQuoted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            wasQuoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            // CR LF is taken as one line end; otherwise the LF would add a record of its own.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            endField();
            records.push_back(std::move(record));
            record.clear();
        } else {
            field.push_back(c);
        }
    }
    // The last line may lack a line end. After `a,` the record already holds "a", so the empty
    // field behind the comma is still added.
    if (!field.empty() || !record.empty()) {
        endField();
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace varzelun::testsupport
