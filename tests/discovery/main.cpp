/*
 * Starts the whole test run through testenv, with QApplication as the application object.
 */
#include "testenv.h"

#include <QApplication>

int main(int argc, char** argv) {
    return testenv::runAllTests<QApplication>(argc, argv);
}
