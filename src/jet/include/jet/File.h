// The engine reads and writes its database through this small interface. Three kinds exist:
//   - openFile(path, mode): the real file, with positioned reads and writes and no lock of any kind,
//     so other programs may keep the database open at the same time ("share deny none");
//   - MemoryFile: an in-memory image, for tests and fuzzing;
//   - FaultyFile: wraps another file and fails its n-th read or write, to test what stays done when a
//     step fails.
// Failures throw varzelun::Error with a message that names the file.
#pragma once

#include "jet/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varzelun::jet {

class File {
public:
    virtual ~File() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly out.size() bytes at `offset`; throws when they are not all there.
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // Writes all of `bytes` at `offset`; throws on a file that cannot be written.
    virtual void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Makes earlier writes durable.
    virtual void sync() = 0;
    virtual bool writable() const = 0;
};

enum class FileAccess { ReadOnly, ReadWrite };

// Opens the file at `path` (named `name` in messages). With ReadWrite, a file that the user may not
// write (permissions, read-only file system) opens for reading; writable() then says false.
std::unique_ptr<File> openFile(const std::string& path, const std::string& name, FileAccess access);

class MemoryFile : public File {
public:
    // `name` names the image in messages, as a path names a real file.
    explicit MemoryFile(std::vector<std::uint8_t> bytes, bool writable = true, std::string name = "memory image");
    std::uint64_t size() const override { return m_bytes.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    void sync() override {}
    bool writable() const override { return m_writable; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_writable;
    std::string m_name;
};

// Counts reads and writes separately (from 1) and throws varzelun::Error("injected read failure" /
// "injected write failure") on the chosen ones; 0 never fails.
class FaultyFile : public File {
public:
    FaultyFile(std::unique_ptr<File> inner, std::size_t failingRead, std::size_t failingWrite);
    std::uint64_t size() const override { return m_inner->size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    void sync() override { m_inner->sync(); }
    bool writable() const override { return m_inner->writable(); }
    std::size_t reads() const { return m_reads; }
    std::size_t writes() const { return m_writes; }

private:
    std::unique_ptr<File> m_inner;
    std::size_t m_failingRead;
    std::size_t m_failingWrite;
    std::size_t m_reads = 0;
    std::size_t m_writes = 0;
};

} // namespace varzelun::jet
