// Files for tests: a temporary folder that goes away with everything in it, reading and writing a
// whole file, and a writable copy of a reference file.
//
//   testsupport::TempDir dir;
//   testsupport::writeText(dir.file("words.csv"), "Word\nalpha\n");
//   const std::string deck = testsupport::writableCopy(fixture, dir.file("deck.mdb"));
#pragma once

#include <string>

namespace varzelun::testsupport {

// A fresh folder of its own under the system's temporary folder (a random name, never one that
// exists), removed with everything in it when the object goes. Throws std::runtime_error when it cannot be made.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Writes `text` to `path` as it is (replacing any file there).
void writeText(const std::string& path, const std::string& text);

// Copies `source` (a read-only reference file, say) to `target` (replacing any file there), readable
// and writable by its owner only; returns `target`.
std::string writableCopy(const std::string& source, const std::string& target);

} // namespace varzelun::testsupport
