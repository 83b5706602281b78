// Test helper: every test process that talks TCP to simulated controllers first moves into a
// network namespace of its own, so that parallel test processes never share ports.
#pragma once

#include "testenv.h"

#include <QString>

namespace sim {

// Enters the private network once per process; later calls report the first outcome.
inline bool enterTestNetwork(QString* why) {
    static QString reason;
    static const bool ok = testenv::enterPrivateNetwork(&reason);
    if (why)
        *why = reason;
    return ok;
}

} // namespace sim
