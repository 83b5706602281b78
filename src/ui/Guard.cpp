/*
 * Implements the error boundary of slots and the two cursor guards. runGuarded runs the body,
 * turns an escaping exception into a stop box through messageBox, and reports whether the body
 * finished. WaitCursor and NormalCursor share two file-level depth counters: the outermost
 * WaitCursor sets the override, any live NormalCursor switches it to the arrow, and the last
 * WaitCursor restores it.
 */
#include "Guard.h"

#include "MessageBox.h"
#include "updCommon.h"

#include <QApplication>
#include <QCursor>

QString applicationTitle() {
    return QStringLiteral("Прошиватель");
}

QString exceptionText(const std::exception& e) {
    // Our own Exception is tried first, so its Message() is shown rather than its what() text.
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

bool runGuarded(const std::function<void()>& body) noexcept {
    QString text;
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        text = exceptionText(e);
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // The box is guarded too: the function is noexcept, so an exception leaving messageBox would
    // end the program.
    try {
        messageBox(text, applicationTitle(), MB_ICONSTOP);
    } catch (...) {
        // Nothing more can be told; the event loop must go on.
    }
    return false;
}

namespace {
int GWaitDepth = 0;
int GNormalDepth = 0; // NormalCursor guards alive

QCursor overrideCursor() {
    return QCursor(GNormalDepth > 0 ? Qt::ArrowCursor : Qt::WaitCursor);
}
} // namespace

WaitCursor::WaitCursor() {
    if (GWaitDepth++ == 0)
        QApplication::setOverrideCursor(overrideCursor());
}

WaitCursor::~WaitCursor() {
    if (--GWaitDepth == 0)
        QApplication::restoreOverrideCursor();
}

bool WaitCursor::shown() {
    return GWaitDepth > 0 && GNormalDepth == 0;
}

NormalCursor::NormalCursor() {
    // Only the first NormalCursor switches the cursor, and only while a wait override exists; a
    // WaitCursor made later picks the arrow up from overrideCursor().
    if (GNormalDepth++ == 0 && GWaitDepth > 0)
        QApplication::changeOverrideCursor(overrideCursor());
}

NormalCursor::~NormalCursor() {
    if (--GNormalDepth == 0 && GWaitDepth > 0)
        QApplication::changeOverrideCursor(overrideCursor());
}

void processQueuedEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
