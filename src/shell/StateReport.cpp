/*
 * The environment is read once, on the first call; each line is flushed so a waiting reader gets
 * it immediately.
 */
#include "StateReport.h"

#include <QByteArray>

#include <cstdio>

namespace varzelun::shell {

bool reportingStates() {
    static const bool on = qgetenv("VARZELUN_REPORT_STATES") == "1";
    return on;
}

void reportState(const QString& line) {
    if (!reportingStates())
        return;
    std::fprintf(stderr, "varzelun: state: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace varzelun::shell
