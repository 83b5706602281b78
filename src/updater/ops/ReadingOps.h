// Reading the firmware versions (with the hardware versions of the newer access controllers)
// and the default IP addresses of every listed controller.
#pragma once

#include "OperationWindow.h"

#include <cstdint>

// The update type of a controller of types 67..96 with hardware version `hardware`, from the
// update type `listed` that the line got when it was listed: `listed` for 1 and below, one more
// for 2, two more for 3 and above (byte arithmetic).
uint8_t UpdCtrlTypeForHardware(uint8_t listed, int hardware);
// Whether the hardware version of a controller type is read (67..96).
constexpr bool ReadsHardwareVersion(int ctrlType) {
    return ctrlType >= 67 && ctrlType <= 96;
}

// "Firmware versions". The window runs ready(), then, when it agrees, run() with its busy flag,
// hourglass and detached change handler in force, and then its closing steps.
class ReadFirmwareVersions {
public:
    explicit ReadFirmwareVersions(const OperationContext& context) : FContext(context) {}
    // False, after its box, when there is nothing to read.
    bool ready();
    // Clears the results of every line, reads every line in turn (each selected while it is
    // read) and pauses 1000 ms.
    void run();
    // One line: its session, its version and, for types 67..96, its hardware version.
    void ReadCtrlFirmwareVersion(int line);

private:
    OperationContext FContext;
};

// "Default IP-addresses".
class ReadFactoryIPAddresses {
public:
    explicit ReadFactoryIPAddresses(const OperationContext& context) : FContext(context) {}
    // False, after its box, for an empty list or a line without its firmware version (which is
    // then selected).
    bool ready();
    // Clears the address results of every line, reads every line without selecting it, and
    // pauses 500 ms, also after a failure.
    void run();
    // One line: its session and its default address.
    void ReadCtrlFactoryIPAddress(int line);

private:
    OperationContext FContext;
};
