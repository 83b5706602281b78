// Formatting the controller of the selected line.
#pragma once

#include "OperationWindow.h"

// "Format". The window runs ready(), then, when it agrees, run() with its busy flag and
// hourglass in force; the list's change handler stays attached and the selection is not changed.
class FormatController {
public:
    explicit FormatController(const OperationContext& context) : FContext(context) {}
    // False for an empty list (after its box) and, touching nothing, when no line is selected.
    bool ready();
    // The session with the selected line's controller on Client18902, the format command, which
    // waits for the answer without a time limit (a lost connection still ends it), a 5000 ms
    // pause and "Format controller - OK". A failure shows the session's failure texts.
    void run();

private:
    OperationContext FContext;
};
