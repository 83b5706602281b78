/*
 * Provides the error boundary of slots and a wait cursor. runGuarded shows any exception that
 * escapes the body in a stop box and returns false. WaitCursor keeps a single depth counter: the
 * outermost guard sets the wait override and the last one restores it.
 */
#include "updGuard.h"

#include "updCommon.h"
#include "updMessageBox.h"

#include <QApplication>
#include <QCursor>

QString applicationTitle() {
    return QStringLiteral("Прошиватель");
}

QString exceptionText(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

// Returns true only when the body ends normally; the second try keeps a failing box from breaking
// the noexcept promise.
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
    try {
        messageBox(text, applicationTitle(), MB_ICONSTOP);
    } catch (...) {
        // Nothing more can be told; the event loop must go on.
    }
    return false;
}

namespace {
int GWaitDepth = 0;
}

WaitCursor::WaitCursor() {
    // Only the step from 0 to 1 sets the override, and only the step back to 0 restores it, so
    // nested guards never stack overrides.
    if (GWaitDepth++ == 0)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
    if (--GWaitDepth == 0)
        QApplication::restoreOverrideCursor();
}

bool WaitCursor::shown() {
    return GWaitDepth > 0;
}

void processQueuedEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
