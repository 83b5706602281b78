// The "Controller state" window: the answer of the port-state query, one row per parameter in a
// read-only two-column grid, shown modally until the operator closes it.
#pragma once

#include "PortStateAnswer.h"
#include "updHardware64r.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;

class TPPKOPState_FM : public QDialog {
    Q_OBJECT
public:
    explicit TPPKOPState_FM(QWidget* parent = nullptr);
    ~TPPKOPState_FM() override;

    // Shows the rows of the answer in a new window, modally, captioned with the address, and
    // frees the window when it is closed. The hourglass shows while the rows are built.
    static void Show_ConnectUDP(TUDP_RD_OTHER_CONNECT AData, const QString& IP);

    // The rows, while Show_ConnectUDP shows them.
    QStandardItemModel* FcdsPPKOPState = nullptr;

    // Escape and Enter close the window; other keys pass. Returns whether the key was used.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- Components (each carries its name as its objectName) ---------------------------------
    QTableView* dbgPPKOPState = nullptr; // the grid, columns "Parameter" and "Value"
    QWidget* pnlButtons = nullptr;
    QPushButton* bOK = nullptr;

    // Shows `rows` in the grid (the grid's data source).
    void bindRows(QStandardItemModel* rows);
};
