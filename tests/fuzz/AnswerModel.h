// The rules by which the controller's answer data are judged (result code first, the type the
// controller reports second), written out once more so that the fuzz targets can hold the
// product's checks to them.
#pragma once

#include <cstdint>
#include <span>

namespace fuzz {

struct DataVerdict {
    bool refused = false;  // TExCtrlError
    uint8_t errorCode = 0; // its ErrorCode
    uint8_t jumper = 0;    // its CtrlTypeOnJumper
    uint8_t typeAfter = 0; // the controller type once the check is done
};

// `ctrlType` is the type the answer is read as; `raise` and `checkType` as in CheckCtrlAnswer.
DataVerdict expectedDataVerdict(std::span<const uint8_t> data, uint8_t ctrlType, bool raise,
                                bool checkType);

} // namespace fuzz
