// The 100,000-card reference deck for the benchmarks: where it is, whether it is there, and a
// writable working copy in a fresh temporary folder that is removed again at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace varzelun::bench {

inline const std::filesystem::path LargeDeckPath =
    std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures" / "deck-large-100k.mdb";

// False, with the benchmark skipped and the reason printed, when the reference deck is not there.
inline bool haveLargeDeck(benchmark::State& state) {
    if (!std::filesystem::exists(LargeDeckPath)) {
        state.SkipWithError("deck-large-100k.mdb not found under VARZELUN_SHARED_DIR/fixtures");
        return false;
    }
    return true;
}

class LargeDeckCopy {
public:
    LargeDeckCopy() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varzelun-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_folder = pattern;
        m_path = m_folder / LargeDeckPath.filename();
        std::filesystem::copy_file(LargeDeckPath, m_path);
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ~LargeDeckCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    LargeDeckCopy(const LargeDeckCopy&) = delete;
    LargeDeckCopy& operator=(const LargeDeckCopy&) = delete;

    std::string path() const { return m_path.string(); }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
};

} // namespace varzelun::bench
