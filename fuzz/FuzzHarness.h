// The work the fuzz targets do on one input, shared with the test that replays their findings.
//
// openAndScan (jet_open_scan_fuzzer): open the bytes as a database in memory, read every value of
// every user table, walk every index, and try one in-place update per table on a writable copy.
//
// applyWriteSequence (jet_write_sequence_fuzzer): the input is a database image followed by a short
// list of writes. The image is the input's whole pages (a multiple of 4096 bytes from the start);
// the bytes after them, up to 4095, are the writes, 8 bytes each (at most 16; a shorter rest is
// ignored):
//
//   OFFSET  SIZE  MEANING
//   0       1     the write, modulo 6: 0 insert a row, 1 set one column of a row, 2 delete a row,
//                 3 set an integer column of up to 3 rows in place (Database::setIntegers: the
//                 first Byte/Integer/Long column from the column on; bit 0 of the seed also checks
//                 each row's current value), 4 commit the change under way, 5 look a row up by the
//                 first column of another row (Change::expect) and set one column of the row found
//   1       1     the table, modulo the number of user tables
//   2       1     the row, as its position in a scan, modulo the rows scanned (at most 256)
//   3       1     the column, modulo the table's columns
//   4       4     little-endian seed of the value, whose kind follows the column's type (a seed
//                 whose top four bits are all set gives null)
//
// The writes go into changes on a writable image in memory: a change starts at the first write
// after a commit and is committed by write 4, before a setIntegers and at the end. A varzelun::Error
// abandons the change under way (or ends the setIntegers); the next write starts a new one. After
// every successful commit the image is opened afresh and read completely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace varzelun::jet {
class Database;
}

namespace varzelun::fuzz {

// True when the file was read, false when the engine rejected it with varzelun::BadFileError.
// Anything else (a crash, a sanitizer report, another exception, a hang) is a bug in the engine.
bool openAndScan(const std::uint8_t* data, std::size_t size);

// Thrown by applyWriteSequence when an image that opened and read completely before the writes no
// longer does after one of them was committed: the writes broke the file.
class BrokenByWrites : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Applies the writes the input encodes to its image (see above). Refusals and files the engine
// rejects are expected (varzelun::Error, caught); anything else escapes and is a bug in the engine,
// BrokenByWrites among them.
void applyWriteSequence(const std::uint8_t* data, std::size_t size);

// Reads every value of every row of every user table and walks every index; throws what the engine
// throws.
void readEverything(const jet::Database& database);

} // namespace varzelun::fuzz
