// Runs a program (no shell) with standard output and standard error kept apart.
#pragma once

#include "support/Csv.h"

#include <string>
#include <vector>

namespace varzelun::tools::testing {

struct ProcessResult {
    int status = -1;
    std::string output;
    std::string error;
};

ProcessResult runProcess(const std::vector<std::string>& argv);

using testsupport::CsvRecord;
using testsupport::parseCsv;

} // namespace varzelun::tools::testing
