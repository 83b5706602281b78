/*
 * Runs every test through testenv under a QCoreApplication object.
 */
#include "testenv.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    return testenv::runAllTests<QCoreApplication>(argc, argv);
}
