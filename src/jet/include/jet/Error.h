// The one exception type of Varzelun. what() is exactly the text the user reads (UTF-8): the layer
// that understands a failure builds the message, and every layer above passes it on unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace varzelun {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Thrown when a file's bytes are not a valid Jet database (truncated, out-of-range offsets, loops).
// Callers branch on it only to tell a rejected file from a bug (the fuzz target does).
class BadFileError : public Error {
public:
    using Error::Error;
};

// Thrown when an invariant of our own code breaks (a bug, never a file's bytes or a user's input):
// "internal error: ..." and what broke. The fuzz targets report it as a finding, never as a rejected
// file; everyone else shows it as any other error.
class InternalError : public Error {
public:
    explicit InternalError(const std::string& what) : Error("internal error: " + what) {}
};

} // namespace varzelun
