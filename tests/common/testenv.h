// Helpers every test program shares.
#pragma once

#include <QString>

namespace testenv {

// Starts the link units as the program does, with the program file placed in a fresh temporary
// folder (so the settings files of the tests never lie beside a real program). Returns that
// program file's path. Call once from main().
QString startUnits();
void stopUnits();

// A folder of its own for the current test program, removed by stopUnits().
QString tempDir();

// Moves the calling process into a new network namespace with only a loopback interface, which
// it brings up. As root it unshares the network namespace directly; otherwise it tries a user
// namespace. Returns false (and says why in `why`) when neither is allowed.
bool enterPrivateNetwork(QString* why = nullptr);

} // namespace testenv
