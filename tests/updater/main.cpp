#include "testenv.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testenv::startUnits();
    const int rc = RUN_ALL_TESTS();
    testenv::stopUnits();
    return rc;
}
