// The subcommands of varzelun-deck. Each lives in its own file, but for the two groups marked below,
// and is listed once in the dispatch table of main.cpp; to add one, write
// `int xyzCommand(const Arguments&)` in XyzCommand.cpp, declare it here and add its line to the table.
//
// A command gets the arguments after its name. It returns the exit status (0 on success), throws
// varzelun::Error for a failure (printed as "varzelun-deck: <message>", status 1) and UsageError
// for wrong usage (the usage is printed, status 2).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varzelun::tools {

using Arguments = std::vector<std::string>;
using CommandFunction = int (*)(const Arguments&);

struct Command {
    std::string_view name;
    std::string_view usage; // the arguments, e.g. "FILE [TABLE]"
    std::string_view summary;
    CommandFunction run;
};

int tablesCommand(const Arguments& arguments);
int schemaCommand(const Arguments& arguments);
int exportCommand(const Arguments& arguments);
int setCommand(const Arguments& arguments);
int createCommand(const Arguments& arguments);
int checkCommand(const Arguments& arguments);
int indexCommand(const Arguments& arguments);
int dueCommand(const Arguments& arguments);      // ReviewCommands.cpp
int reviewCommand(const Arguments& arguments);   // ReviewCommands.cpp
int renumberCommand(const Arguments& arguments); // ReviewCommands.cpp
int messageCommand(const Arguments& arguments);  // ReviewCommands.cpp
int addCommand(const Arguments& arguments);      // EditCommands.cpp
int editCommand(const Arguments& arguments);     // EditCommands.cpp
int removeCommand(const Arguments& arguments);   // EditCommands.cpp
int importCommand(const Arguments& arguments);
int recoverCommand(const Arguments& arguments);
int duplicatesCommand(const Arguments& arguments);

} // namespace varzelun::tools
