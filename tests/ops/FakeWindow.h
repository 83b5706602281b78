// A window for the operations made of plain data: lines with their controllers and sub-items,
// and a journal of everything the operation did to it, in order.
#pragma once

#include "FlashingOps.h"
#include "OperationWindow.h"
#include "TcpClient.h"
#include "printers.h"
#include "updHardware64r.h"

#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <vector>

struct FakeBox {
    QString text;
    QString caption;
    unsigned flags = 0;
};

class FakeWindow : public OperationWindow {
public:
    struct Line {
        std::unique_ptr<TCtrl> ctrl;
        QString caption;
        QStringList subItems; // current address, status, version, default address
        QStringList statuses; // every status written, in order
    };

    // A line for a controller of `type` at `address`, as the main window lists it.
    TCtrl& addLine(const QString& address, uint8_t type, uint8_t updType = 0) {
        auto c = std::make_unique<TCtrl>();
        c->FIPAddress = address;
        c->FCtrlType = type;
        c->FUpdCtrlType = updType;
        c->listedUpdCtrlType = updType;
        c->FModelName = QStringLiteral("Model %1").arg(type);
        TCtrl& ref = *c;
        lines.push_back({std::move(c), ref.FModelName, {address, {}, {}, {}}, {}});
        return ref;
    }

    int lineCount() const override { return static_cast<int>(lines.size()); }
    TCtrl* lineCtrl(int line) const override { return lines.at(size_t(line)).ctrl.get(); }
    QString lineCaption(int line) const override { return lines.at(size_t(line)).caption; }
    int subItemCount(int line) const override {
        return static_cast<int>(lines.at(size_t(line)).subItems.size());
    }
    QString subItem(int line, int index) const override {
        return lines.at(size_t(line)).subItems.value(index);
    }
    void setSubItem(int line, int index, const QString& text) override {
        Line& l = lines.at(size_t(line));
        l.subItems[index] = text;
        if (index == SubItemStatus) {
            l.statuses << text;
            journal << QStringLiteral("status %1: %2").arg(line).arg(text);
        }
    }
    int selectedLine() const override { return selected; }
    void selectLine(int line, LineSelection how) override {
        selected = line;
        selections.push_back(line);
        journal << QStringLiteral("select %1%2")
                       .arg(line)
                       .arg(how == LineSelection::Only ? " (only)" : "");
    }
    QString password() const override { return passwordText; }
    void processEvents() override {
        ++eventRounds;
        journal << QStringLiteral("events");
    }
    int messageBox(const QString& text, const QString& caption, unsigned flags) override {
        boxes.push_back({text, caption, flags});
        journal << QStringLiteral("box %1: %2").arg(caption, text);
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return (flags & 0x0F) == 0x04 ? ((flags & 0x100) ? AnswerNo : AnswerYes) : 1;
    }
    void pause(int ms) override {
        pauses.push_back(ms);
        journal << QStringLiteral("pause %1").arg(ms);
    }

    // The status column of every line.
    QStringList statusColumn() const {
        QStringList out;
        for (const Line& l : lines)
            out << l.subItems.value(SubItemStatus);
        return out;
    }
    QStringList column(int index) const {
        QStringList out;
        for (const Line& l : lines)
            out << l.subItems.value(index);
        return out;
    }

    std::vector<Line> lines;
    int selected = -1;
    std::vector<int> selections;
    QString passwordText;
    int eventRounds = 0;
    std::vector<FakeBox> boxes;
    std::deque<int> answers;
    std::vector<int> pauses;
    QStringList journal;
};

// The same window with the product's real blocking pause, for the benchmarks.
class PausingWindow : public FakeWindow {
public:
    void pause(int ms) override { Pause(ms); }
};

// The window, the two clients and the error code that an operation is given.
struct FakeMain {
    FakeWindow window;
    TcpClient client18902{QString(), CtrlTcpPort};
    TcpClient client19902{QString(), CtrlTcpPortEx};
    uint8_t connectCtrlErrorCode = 255;
    OperationContext context() { return {window, client18902, client19902, connectCtrlErrorCode}; }
};

// Firmware-file rows made of plain data: the path of each update type that has a row.
class FakeRows : public FirmwareFileRows {
public:
    bool hasRow(int n) const override { return paths.count(n) > 0; }
    QString path(int n) const override { return paths.count(n) ? paths.at(n) : QString(); }
    void resetHighlights() override { ++resets; }
    void highlight(int n) override { highlighted.push_back(n); }

    std::map<int, QString> paths;
    int resets = 0;
    std::vector<int> highlighted;
};
