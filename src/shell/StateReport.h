// Lines on standard error that say which state the program has reached, for scripts that measure
// it from outside (scripts/bench-desktop.sh): they wait for a line instead of for time. Silent unless
// the environment variable VARZELUN_REPORT_STATES is set to 1 when the program starts.
//
//   reportState(QStringLiteral("cards window: closed"));   // "varzelun: state: cards window: closed"
#pragma once

#include <QString>

namespace varzelun::shell {

bool reportingStates();
void reportState(const QString& line);

} // namespace varzelun::shell
