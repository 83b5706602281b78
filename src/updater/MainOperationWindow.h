// The main window as its operations see it: the lines of its controller list, the password
// field, message boxes, queued events and pauses.
#pragma once

#include "OperationWindow.h"

class CtrlListView;
class QLineEdit;

class MainOperationWindow : public OperationWindow {
public:
    MainOperationWindow(CtrlListView& list, const QLineEdit& password)
        : FList(list), FPassword(password) {}

    int lineCount() const override;
    TCtrl* lineCtrl(int line) const override;
    QString lineCaption(int line) const override;
    int subItemCount(int line) const override;
    QString subItem(int line, int index) const override;
    void setSubItem(int line, int index, const QString& text) override;
    int selectedLine() const override;
    void selectLine(int line, LineSelection how) override;
    QString password() const override;
    void processEvents() override;
    int messageBox(const QString& text, const QString& caption, unsigned flags) override;
    void pause(int ms) override;
    int operatorBox(const QString& text, const QString& caption, unsigned flags) override;

private:
    CtrlListView& FList;
    const QLineEdit& FPassword;
};
