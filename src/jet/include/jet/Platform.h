// What the engine and the libraries above it (the card database, the review logic, the deck tool)
// ask of the operating system. Together with jet/File.h (openFile(), setAsideJournal() and the File
// it returns: positioned reads and writes, size, resize, sync of the file and of its folder, the
// byte-range locks, the journal beside it, what its path names now) this is every system call they
// make; nothing else in them includes a system header, and a build test holds them to that.
//
// One implementation per platform, each in a room of its own under src/jet/storage/ (posix/ today);
// the build compiles the room of the platform it builds for. Paths are UTF-8 everywhere; an
// implementation converts them to what its system takes. Failures throw varzelun::Error with the text
// the user reads, built by the implementation and naming the file.
#pragma once

#include "jet/Error.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>

namespace varzelun::jet::platform {

// Whether anything lies at `path` (a symbolic link: what it leads to). A name that cannot be looked
// at counts as absent.
bool exists(const std::string& path);

// Removes the file at `path`, ignoring a failure: for a temporary file that is given up.
void removeFile(const std::string& path) noexcept;

// One state of the file at a path as the file system tells it: which file it is and when it last
// changed. Two equal stamps of one path say that the same file lies there, unchanged (as far as the
// file system's clock tells).
struct FileStamp {
    bool known = false; // false: the path could not be looked at
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp stampOf(const std::string& path);

// A file made new, written front to back, for jet::FileBeside. Every failure throws
// "Cannot write <target>: <reason>".
class NewFile {
public:
    virtual ~NewFile() = default; // closes the file when still open; never removes it
    virtual const std::string& path() const = 0;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Makes what was written durable (not yet its name: placeFile() does that).
    virtual void sync() = 0;
    virtual void close() = 0;
};

// A new empty file in the folder of `target`, under a name of its own that no file had
// ("<target>.~<process>-<n>.tmp"). Throws "Cannot create a file in <folder>: <reason>".
std::unique_ptr<NewFile> createBeside(const std::string& target);

// Gives the file `temporary` the name `path` in one step, so that `path` is the old file or the new
// one and never a part: over whatever lies there (`replace`), or only while the name is free (throws
// "<path> already exists" otherwise). Then makes the new name durable. Other failures throw
// "Cannot write <path>: <reason>"; `temporary` is left as it was.
void placeFile(const std::string& temporary, const std::string& path, bool replace);

// The local wall-clock time now, broken down (std::localtime without its shared buffer).
std::tm localNow();

// Whether the program's standard input or standard error is a terminal (to ask, to draw progress).
enum class Stream { Input, Error };
bool isTerminal(Stream stream);

// `bytes` of zeroed memory straight from the system, aligned to `alignment` (a power of two, a
// multiple of the system's page size), or nullptr when the system refuses. Backed by huge pages where
// the system allows it (advice only). Given back with releasePages(data, bytes), the same `bytes`.
void* reservePages(std::size_t bytes, std::size_t alignment) noexcept;
void releasePages(void* data, std::size_t bytes) noexcept;

} // namespace varzelun::jet::platform
