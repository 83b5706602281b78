#include "Program.h"

#include "Guard.h"
#include "qvLogFile.h"
#include "qvVerInfo.h"
#include "updCommon.h"
#include "updHardware64r.h"

#include <QApplication>

#include <csignal>

void StartUnits(const QString& programFile) {
    InitUpdCommon(programFile);
    InitUpdHardware64r();
    InitQvVerInfo();
    InitQvLogFile();
}

void StopUnits() {
    FinalizeQvLogFile();
    FinalizeQvVerInfo();
    FinalizeUpdHardware64r();
    FinalizeUpdCommon();
}

void PrepareApplication(QApplication& app) {
    std::signal(SIGPIPE, SIG_IGN);
    app.setApplicationName(applicationTitle());
    // The main window is the program's only top-level window; closing it ends the program.
    app.setQuitOnLastWindowClosed(true);
}
