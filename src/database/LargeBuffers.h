// Advice to the kernel about the large buffers that hold a table's rows in memory (sorted scans,
// data sets, row caches). A freshly started process touches every page of them for the first
// time, and with 4 KiB pages those first touches cost as much as the work itself; backed by huge
// pages where the system allows it, they cost a small fraction of that.
//
//   std::vector<std::int64_t> values;
//   reserveLarge(values, rows * width);   // reserve, then advise
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varzelun::database {

// Asks for huge pages for the whole 2 MiB regions inside [data, data + bytes); does nothing where
// the system does not offer them. Memory contents are not affected.
void adviseHugePages(void* data, std::size_t bytes);

template <typename T> void reserveLarge(std::vector<T>& buffer, std::size_t count) {
    if (count > buffer.capacity()) {
        buffer.reserve(count);
        adviseHugePages(buffer.data(), buffer.capacity() * sizeof(T));
    }
}

inline void reserveLarge(std::string& buffer, std::size_t count) {
    if (count > buffer.capacity()) {
        buffer.reserve(count);
        adviseHugePages(buffer.data(), buffer.capacity());
    }
}

// push_back that grows the buffer as reserveLarge does, doubling.
template <typename T> void appendLarge(std::vector<T>& buffer, const T& value) {
    if (buffer.size() == buffer.capacity()) {
        reserveLarge(buffer, std::max<std::size_t>(buffer.capacity() * 2, 1024));
    }
    buffer.push_back(value);
}

} // namespace varzelun::database
