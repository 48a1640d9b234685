// varzelun-deck tables FILE: the user tables, one name a line, in catalog order.
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Database.h"

namespace varzelun::tools {

int tablesCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 1);
    const auto database = jet::Database::open(arguments[0], jet::OpenMode::ReadOnly);
    Output out(stdout);
    for (const std::string& name : database->tableNames()) {
        out.buffer() += name;
        out.buffer() += '\n';
    }
    out.flush();
    return 0;
}

} // namespace varzelun::tools
