// The receiving side of the Find controllers window's hand-back. The window holds its receiver
// (the main window) in FHandle and calls it synchronously; no receiver means nothing happens.
#pragma once

constexpr unsigned WM_ADD_CURRENT_CTRL = 0x0B00;
constexpr unsigned WM_ADD_ALL_CTRLS = 0x0B01;

class ISelectCtrlReceiver {
public:
    virtual ~ISelectCtrlReceiver() = default;
    // WM_ADD_CURRENT_CTRL: take the selected controllers of the Find controllers list.
    virtual void WMAddCurrentCtrl() = 0;
    // WM_ADD_ALL_CTRLS: take every controller of the Find controllers list.
    virtual void WMAddAllCtrls() = 0;
};
