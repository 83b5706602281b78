/*
 * Computes the expected verdict on a controller answer: a nonzero first byte refuses with that
 * code, while a zero first byte followed by exactly one more byte reports the type.
 */
#include "AnswerModel.h"

#include "updHardware64r.h"

namespace fuzz {

DataVerdict expectedDataVerdict(std::span<const uint8_t> data, uint8_t ctrlType, bool raise,
                                bool checkType) {
    DataVerdict v;
    v.typeAfter = ctrlType;
    if (data.empty() || !raise)
        return v;
    if (data[0] != 0) {
        v.refused = true;
        v.errorCode = data[0];
        v.jumper = IsLongHeaderType(ctrlType) && data.size() >= 2 ? data[1] : 0;
        return v;
    }
    if (data.size() == 2) {
        v.typeAfter = data[1];
        // When ctrlType is EmptyModelCtrlType any reported type is taken; otherwise a mismatch is
        // refused, with the reported type as jumper.
        if (checkType && ctrlType != EmptyModelCtrlType && data[1] != ctrlType) {
            v.refused = true;
            v.jumper = data[1];
        }
    }
    return v;
}

} // namespace fuzz
