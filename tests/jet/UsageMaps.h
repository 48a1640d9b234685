// Usage maps read from a file's bytes by the tests themselves, apart from the engine's reader and
// writer of maps: the pages a map lists, the pages the global map marks free, and whether a file's
// maps agree with its pages and with each other.
//
//   const auto image = readBytes(path);
//   EXPECT_TRUE(freePages(image).count(page));
//   EXPECT_EQ(mapProblems(path), std::vector<std::string>{});
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace varzelun::jet::testing {

using Image = std::vector<std::uint8_t>;

// The pages below the end of the file that the usage map the row pointer `pointer` names lists
// (inline or reference map). Throws std::runtime_error when the pointer or the map is malformed.
std::set<std::uint32_t> mapPages(const Image& image, std::uint32_t pointer);
// The pages below the end of the file that the global map (page 1, row 0) marks free.
std::set<std::uint32_t> freePages(const Image& image);
// Whether the global map is an inline map (kind 0) rather than a reference map.
bool globalMapIsInline(const Image& image);

// What is wrong with the usage maps of the user tables of the file at `path`, one line each: a page
// a map lists that is not of its kind (a data page of the table, an index page, a long-value page),
// a page with room listed but not owned, a page two maps list, a page in use (a definition, a listed
// page, a page holding a map or a map's bitmap) that the global map marks free. Empty when nothing.
std::vector<std::string> mapProblems(const std::string& path);

// The pages of the file at `path` below its end that the global map does not mark free and that no
// user table accounts for (its definition, the pages its maps list, the pages holding those maps and
// their bitmaps): the system tables' pages, and any page a change lost.
std::set<std::uint32_t> unaccountedPages(const std::string& path);

} // namespace varzelun::jet::testing
