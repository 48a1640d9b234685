// Warnings: what the engine did on its own that the user should hear of, though nothing failed (a
// journal that belongs to another file, set aside). They go to a sink the program chooses; by
// default, one line each on standard error.
#pragma once

#include <functional>
#include <string>

namespace varzelun::jet {

void setWarningSink(std::function<void(const std::string&)> sink);
void warn(const std::string& message);

} // namespace varzelun::jet
