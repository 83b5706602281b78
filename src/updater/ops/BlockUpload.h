// Sending a file's blocks to one controller with the progress in its line: the uploads of
// firmware, WEB-interface data and fonts.
#pragma once

#include "OperationWindow.h"
#include "Upload.h"

#include <QString>

#include <functional>
#include <vector>

// Sends `blocks` in order through `send`, which returns once the controller acknowledged the
// block. After each block the line's status reads "<label> <bytes sent> byte", queued events
// are handled and the operation pauses 1 ms; after the last one (also when there is none) it
// reads "<label> <total> byte - OK" and queued events are handled. A failure of `send` goes on
// to the caller.
void sendBlocks(OperationWindow& window, int line, const QString& label,
                const std::vector<UploadBlock>& blocks,
                const std::function<void(const UploadBlock&)>& send);
