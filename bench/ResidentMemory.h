// The resident memory of this process, for the benchmarks that report what a window costs.
#pragma once

#include <QByteArray>
#include <QFile>

namespace varzelun::bench {

// VmRSS of /proc/self/status in KiB, or -1 where it cannot be read.
inline long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace varzelun::bench
