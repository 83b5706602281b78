// The WEB-data group of the main window: a file row for registration controllers, one for
// monitor units and one for every other controller, and the "Transfer" and "Delete" buttons.
#pragma once

#include "WebDataOps.h"

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TOpenDialog;

class WebDataGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit WebDataGroup(QWidget* parent = nullptr);

    QLabel* laOrvanWEBFileName = nullptr;
    QToolButton* sbLoadOrvanWEBFileName = nullptr;
    QLineEdit* edOrvanWEBFileName = nullptr;
    QLabel* laVisualCtrlWEBFileName = nullptr;
    QToolButton* sbLoadVisualCtrlWEBFileName = nullptr;
    QLineEdit* edVisualCtrlWEBFileName = nullptr;
    QLabel* laWEBFileName = nullptr;
    QToolButton* sbLoadWEBFileName = nullptr;
    QLineEdit* edWEBDataFileName = nullptr;
    QPushButton* bSendWEBData = nullptr;
    QPushButton* bDeleteWEBData = nullptr;

    // The paths the three edits hold, as they stand.
    WebDataFiles files() const;
    // Runs `dialog`; when the operator confirms, `edit` receives the chosen full path.
    static void pickFile(TOpenDialog& dialog, QLineEdit& edit);
};
