/*
 * Sends prepared blocks through the caller's send function and writes the running byte count into
 * the operation line's status after each block. A final OK status follows the last block.
 */
#include "BlockUpload.h"

#include "updCommon.h"

void sendBlocks(OperationWindow& window, int line, const QString& label,
                const std::vector<UploadBlock>& blocks,
                const std::function<void(const UploadBlock&)>& send) {
    const QString byteWord = LoadStr(sByte);
    int sent = 0;
    for (const UploadBlock& b : blocks) {
        send(b);
        // The count comes from each block's own cumulative value, so an empty block list reports 0
        // bytes.
        sent = b.sentAfter;
        window.setStatus(line, FmtLoadStr(sProgressFormat, label, sent, byteWord));
        window.processEvents();
        window.pause(1);
    }
    window.setStatus(line, FmtLoadStr(sProgressOkFormat, label, sent, byteWord));
    window.processEvents();
}
