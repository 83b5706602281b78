/*
 * Runs every Google Test of the link suite inside a QCoreApplication, calling testenv::startUnits
 * before the run and stopUnits after it.
 */
#include "testenv.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    testenv::startUnits();
    const int rc = RUN_ALL_TESTS();
    testenv::stopUnits();
    return rc;
}
