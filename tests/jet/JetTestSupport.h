// Helpers for the engine's tests: a small database built in code with the project's writer, the
// shared reference files, byte comparisons and running command-line programs.
#pragma once

#include "jet/Database.h"
#include "jet/File.h"
#include "jet/Writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::jet::testing {

// Table "cards" (ID AutoNumber primary key, Word Text(50), ltime Long, Small Byte, Mid Integer,
// Note Memo) with six rows covering nulls, type limits, surrogate pairs and memo values stored
// inline, in one LVAL row and in chains; table "ranked" (ID Long, Rank Long with index "RankIndex").
std::vector<std::uint8_t> smallImage();
// The Note values of smallImage()'s rows, in order (nullopt: null).
std::vector<std::optional<std::string>> smallImageNotes();

// Adds table "plain" (ID AutoNumber without an index, Word Text(255), ltime Long, Note Memo) to
// `writer` with three rows: "one" 1 with a note stored inline, "two" 2 with one of 900 characters (one
// long-value row) and "three" 3 with `thirdNote`. Returns the table's number in `writer`.
std::size_t addPlainTable(DatabaseWriter& writer, const std::string& thirdNote);

std::unique_ptr<Database> openImage(std::vector<std::uint8_t> bytes, OpenMode mode = OpenMode::ReadWrite);

// The folder with fixtures/ and corpus/, or empty when it is absent.
std::string sharedDir();
std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Offsets at which the two images differ (sizes must match).
std::vector<std::size_t> differingOffsets(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// Every value of every user table as display texts, row by row; throws what the engine throws.
std::vector<std::vector<std::string>> dumpTable(const Database& database, const std::string& table);

} // namespace varzelun::jet::testing
