#include "BlockUpload.h"

#include "updCommon.h"

namespace {
QString progress(int format, const QString& label, int sent) {
    return FmtLoadStr(format, label.toUtf8().constData(), QByteArray::number(sent).constData(),
                      LoadStr(sByte).toUtf8().constData());
}
} // namespace

void sendBlocks(OperationWindow& window, int line, const QString& label,
                const std::vector<UploadBlock>& blocks,
                const std::function<void(const UploadBlock&)>& send) {
    int sent = 0;
    for (const UploadBlock& b : blocks) {
        send(b);
        sent = b.sentAfter;
        window.setStatus(line, progress(sProgressFormat, label, sent));
        window.processEvents();
        window.pause(1);
    }
    window.setStatus(line, progress(sProgressOkFormat, label, sent));
    window.processEvents();
}
