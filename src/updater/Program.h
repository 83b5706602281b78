// The program's start-up steps, kept out of main() so that the tests can run them too.
#pragma once

#include <functional>

class QApplication;

// The start work of the program's own units, in their order: the version unit (the program
// file's version, the Windows version) and the log-file unit, then the message texts and the
// settings object, then the controller unit with its model tables, UDP ports and session word.
// The program file (ProgramFile.h) is known before the first of them starts. `afterEachUnit`,
// when given, runs after each unit's work (the tests watch the order with it).
void StartUnits(const std::function<void()>& afterEachUnit = {});
// Their end work, in the reverse order.
void StopUnits(const std::function<void()>& afterEachUnit = {});

// What the program sets on its application object before it makes the main window: the title
// and the process-wide handling of a write to a closed connection (ignored, so that it ends in
// an error of the write and never in the end of the process).
void PrepareApplication(QApplication& app);
