// Shared pieces of the port-state tests: answer datagrams built byte by byte, and a watcher that
// records and closes every "Controller state" window that opens.
#pragma once

#include "updPortsState_FM.h"
#include "widgets.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

namespace portstate {

// One port block as it travels: every number little-endian, addresses first byte first.
struct Block {
    uint16_t state = 4;
    uint16_t localPort = 18902;
    uint8_t mac[6] = {};
    uint8_t ip[4] = {};
    uint16_t remotePort = 0;
};

inline void putLe16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

// An answer: F2 00 02 01, DataSize, then the blocks; `length` cuts it or pads it with zeros.
inline QByteArray answerBytes(uint16_t dataSize, const std::vector<Block>& blocks = {},
                              int length = -1) {
    QByteArray out;
    out.append("\xF2\x00\x02\x01", 4);
    putLe16(out, dataSize);
    for (const Block& b : blocks) {
        putLe16(out, b.state);
        out.append(reinterpret_cast<const char*>(b.mac), 6);
        out.append(reinterpret_cast<const char*>(b.ip), 4);
        putLe16(out, b.remotePort);
        putLe16(out, b.localPort);
    }
    if (length >= 0)
        out.resize(length, '\0');
    return out;
}

// An answer with as many blocks as DataSize announces.
inline QByteArray answerBytes(const std::vector<Block>& blocks) {
    return answerBytes(static_cast<uint16_t>(blocks.size() * 16), blocks);
}

// The record that the bytes fill, the rest zero.
inline TUDP_RD_OTHER_CONNECT record(const QByteArray& bytes) {
    TUDP_RD_OTHER_CONNECT r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, bytes.constData(),
                std::min<size_t>(sizeof r, static_cast<size_t>(bytes.size())));
    return r;
}

// What a "Controller state" window showed.
struct Shown {
    QString caption;
    QList<PortStateRow> rows; // from the grid: a cell without an item reads as a null text
    QStringList titles;
    int currentRow = -1;
    bool editable = true;
    bool waitCursor = true;
    bool modal = false;
};

enum class CloseBy { EscapeInGrid, EnterInGrid, ReturnInGrid, EscapeOnForm, OkButton };

inline const char* closeByName(CloseBy how) {
    switch (how) {
    case CloseBy::EscapeInGrid:
        return "EscapeInGrid";
    case CloseBy::EnterInGrid:
        return "EnterInGrid";
    case CloseBy::ReturnInGrid:
        return "ReturnInGrid";
    case CloseBy::EscapeOnForm:
        return "EscapeOnForm";
    case CloseBy::OkButton:
        return "OkButton";
    }
    return "?";
}
inline void PrintTo(CloseBy how, std::ostream* os) {
    *os << closeByName(how);
}

// While it lives, each "Controller state" window that opens is recorded and then closed as
// `how` says. A window still open 5 s after it was found is closed by force and marked.
class WindowWatcher {
public:
    explicit WindowWatcher(CloseBy how = CloseBy::EscapeInGrid) : FHow(how) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { poll(); });
        FTimer.start(10);
    }

    std::vector<Shown> shown;
    bool forced = false;

private:
    void poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* fm = qobject_cast<TPPKOPState_FM*>(w);
            if (!fm || !fm->isVisible())
                continue;
            if (!fm->property("portstate_seen").toBool()) {
                fm->setProperty("portstate_seen", true);
                record(fm);
                FSince.start();
                close(fm);
            } else if (FSince.isValid() && FSince.elapsed() > 5000) {
                forced = true;
                fm->done(0);
            }
        }
    }

    void record(TPPKOPState_FM* fm) {
        Shown s;
        s.caption = fm->windowTitle();
        s.modal = fm->isModal();
        s.waitCursor = QApplication::overrideCursor() != nullptr;
        const QAbstractItemModel* m = child<QTableView>(fm, "dbgPPKOPState")->model();
        for (int c = 0; c < m->columnCount(); ++c)
            s.titles << m->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < m->rowCount(); ++r)
            s.rows.append({m->data(m->index(r, 0)).toString(), m->data(m->index(r, 1)).toString()});
        s.currentRow = child<QTableView>(fm, "dbgPPKOPState")->currentIndex().row();
        s.editable = child<QTableView>(fm, "dbgPPKOPState")->editTriggers() !=
                     QAbstractItemView::NoEditTriggers;
        shown.push_back(s);
    }

    void close(TPPKOPState_FM* fm) {
        auto key = [](QWidget* target, int k) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
        };
        switch (FHow) {
        case CloseBy::EscapeInGrid:
            key(child<QTableView>(fm, "dbgPPKOPState"), Qt::Key_Escape);
            break;
        case CloseBy::EnterInGrid:
            key(child<QTableView>(fm, "dbgPPKOPState"), Qt::Key_Enter);
            break;
        case CloseBy::ReturnInGrid:
            key(child<QTableView>(fm, "dbgPPKOPState"), Qt::Key_Return);
            break;
        case CloseBy::EscapeOnForm:
            key(fm, Qt::Key_Escape);
            break;
        case CloseBy::OkButton:
            child<QPushButton>(fm, "bOK")->click();
            break;
        }
    }

    CloseBy FHow;
    QTimer FTimer;
    QElapsedTimer FSince;
};

} // namespace portstate
