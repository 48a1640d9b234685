// Card databases from the shared reference folder, and temporary copies of them for tests that write.
//
//   const auto path = fixtureOrSkip("deck-basic.mdb");
//   if (IsSkipped()) return;           // the test skipped, saying which file is missing
//   TemporaryCopy copy(path);            // removed with its folder at the end of the test
#pragma once

#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace varzelun::database::test {

// The fixture's path, or an empty path when the shared folder is not there.
inline std::filesystem::path fixturePath(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures" / name;
    return std::filesystem::exists(path) ? path : std::filesystem::path();
}

// Why a test that needs `name` skips.
inline std::string missingFixture(const std::string& name) {
    return "shared fixture " + name + " not found under " VARZELUN_SHARED_DIR "/fixtures";
}

// The fixture's path; when it is absent, the running test is marked skipped with the reason and the
// path is empty.
inline std::filesystem::path fixtureOrSkip(const std::string& name) {
    auto path = fixturePath(name);
    if (path.empty()) {
        [&] { GTEST_SKIP() << missingFixture(name); }();
    }
    return path;
}

inline std::vector<char> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A writable copy of a file in a fresh temporary folder, under `fileName` (default: the same name).
class TemporaryCopy {
public:
    explicit TemporaryCopy(const std::filesystem::path& source, const std::string& fileName = {})
        : m_path(testsupport::writableCopy(source.string(),
                                           m_folder.file(fileName.empty() ? source.filename().string() : fileName))) {}

    const std::filesystem::path& path() const { return m_path; }
    std::string string() const { return m_path.string(); }

private:
    testsupport::TempDir m_folder;
    std::filesystem::path m_path;
};

} // namespace varzelun::database::test
