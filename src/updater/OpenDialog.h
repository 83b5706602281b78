// An open dialog of a window as its form sets it up: the filter in the forms' notation, the
// initial file name, the filter index and the options. The window owns it (it is a QObject
// named after the component); the commands that open it build a non-native Qt file dialog from
// these settings.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    enum Option : unsigned {
        ofReadOnly = 0x01,     // the read-only box is ticked
        ofHideReadOnly = 0x02, // the read-only box is not shown
        ofPathMustExist = 0x04,
        ofFileMustExist = 0x08,
        ofAllowMultiSelect = 0x10,
        ofEnableSizing = 0x20,
    };

    TOpenDialog(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

    QString Filter; // "Description|mask1;mask2"
    QString FileName;
    int FilterIndex = 1;
    unsigned Options = 0;

    bool hasOption(Option o) const { return (Options & o) != 0; }

    // Shows the dialog modally (a non-native Qt file dialog named after the component), starting
    // at FileName. True when the operator confirmed; FileName then holds the chosen full path
    // (the first one of a multiple selection). A name that does not exist is taken unless
    // ofFileMustExist is set.
    bool Execute(QWidget* parent = nullptr);
};
