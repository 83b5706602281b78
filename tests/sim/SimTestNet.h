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

// In a test's SetUp: the private network, or the test is skipped when it cannot be made here;
// under CI (the variable CI set) it fails instead, as the UDP rig's tests do.
#define SIM_ENTER_TEST_NETWORK()                                                                   \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!sim::enterTestNetwork(&why_)) {                                                       \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                FAIL() << "no private network: " << why_.toStdString();                            \
            GTEST_SKIP() << "no private network: " << why_.toStdString();                          \
        }                                                                                          \
    } while (0)
