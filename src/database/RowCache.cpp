/*
 * Takes a file's stamp from the jet platform layer.
 */
#include "RowCache.h"

namespace varzelun::database {

FileStamp stampOf(const std::string& path) {
    return jet::platform::stampOf(path);
}

} // namespace varzelun::database
