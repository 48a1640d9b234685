// Files for tests (see Files.h).
#include "Files.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace varzelun::testsupport {

// create_directory makes the folder only when no entry of that name exists, so a name another test
// (or process) took meanwhile is never shared: it is passed over for a new random one.
TempDir::TempDir() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof Letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "varzelun-test-";
        for (int i = 0; i < 12; ++i) {
            name += Letters[letter(random)];
        }
        const std::filesystem::path candidate = parent / name;
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            m_path = candidate.string();
            return;
        }
        if (error && error != std::errc::file_exists) {
            throw std::runtime_error("cannot create a temporary folder " + candidate.string() + ": " + error.message());
        }
    }
    throw std::runtime_error("cannot find a free name for a temporary folder under " + parent.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string writableCopy(const std::string& source, const std::string& target) {
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return target;
}

} // namespace varzelun::testsupport
