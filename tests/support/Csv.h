// Reads CSV output (varzelun-deck export, mdb-export) back into records for comparisons.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varzelun::testsupport {

// RFC 4180 records (LF or CR LF line ends). A field is nullopt when it was empty and unquoted.
using CsvRecord = std::vector<std::optional<std::string>>;
std::vector<CsvRecord> parseCsv(const std::string& text);

} // namespace varzelun::testsupport
