/*
 * Turns one stat call into a comparable stamp of a file's state.
 */
#include "RowCache.h"

#include <sys/stat.h>

namespace varzelun::database {

FileStamp stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // `known` stays false; two such stamps compare equal.
        return {};
    }
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

} // namespace varzelun::database
