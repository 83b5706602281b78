// The program's start-up steps, kept out of main() so that the tests can run them too.
#pragma once

#include <QString>

class QApplication;

// The start work of the program's own units, in their order: the message texts and the settings
// object, the controller unit with its model tables, UDP ports and session word, then the version
// unit (the program file's version, the Windows version) and the log-file unit.
// `programFile` empty: the running program's own file.
void StartUnits(const QString& programFile = QString());
// Their end work, in the reverse order.
void StopUnits();

// What the program sets on its application object before it makes the main window: the title
// and the process-wide handling of a write to a closed connection (ignored, so that it ends in
// an error of the write and never in the end of the process).
void PrepareApplication(QApplication& app);
