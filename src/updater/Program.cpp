#include "Program.h"

#include "Guard.h"
#include "qvLogFile.h"
#include "qvVerInfo.h"
#include "updCommon.h"
#include "updHardware64r.h"

#include <QApplication>

#include <csignal>
#include <iterator>

namespace {

struct Unit {
    void (*start)();
    void (*stop)();
};

// The program's own units in their start order; they end in the reverse order.
constexpr Unit Units[] = {
    {InitQvVerInfo, FinalizeQvVerInfo},
    {InitQvLogFile, FinalizeQvLogFile},
    {InitUpdCommon, FinalizeUpdCommon},
    {InitUpdHardware64r, FinalizeUpdHardware64r},
};

} // namespace

void StartUnits(const std::function<void()>& afterEachUnit) {
    for (const Unit& unit : Units) {
        unit.start();
        if (afterEachUnit)
            afterEachUnit();
    }
}

void StopUnits(const std::function<void()>& afterEachUnit) {
    for (auto unit = std::rbegin(Units); unit != std::rend(Units); ++unit) {
        unit->stop();
        if (afterEachUnit)
            afterEachUnit();
    }
}

void PrepareApplication(QApplication& app) {
    std::signal(SIGPIPE, SIG_IGN);
    app.setApplicationName(applicationTitle());
    // The main window is the program's only top-level window; closing it ends the program.
    app.setQuitOnLastWindowClosed(true);
}
