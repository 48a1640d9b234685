// The work the fuzz target does on one input, shared with the test that replays its findings: open
// the bytes as a database in memory, read every value of every user table, walk every index, and try
// one in-place update per table on a writable copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varzelun::fuzz {

// True when the file was read, false when the engine rejected it with varzelun::BadFileError.
// Anything else (a crash, a sanitizer report, another exception, a hang) is a bug in the engine.
bool openAndScan(const std::uint8_t* data, std::size_t size);

} // namespace varzelun::fuzz
