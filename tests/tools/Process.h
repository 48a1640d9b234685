// Runs a program (no shell) with standard output and standard error kept apart, and reads CSV.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varzelun::tools::testing {

struct ProcessResult {
    int status = -1;
    std::string output;
    std::string error;
};

ProcessResult runProcess(const std::vector<std::string>& argv);

// RFC 4180 records (LF or CR LF line ends). A field is nullopt when it was empty and unquoted.
using CsvRecord = std::vector<std::optional<std::string>>;
std::vector<CsvRecord> parseCsv(const std::string& text);

} // namespace varzelun::tools::testing
