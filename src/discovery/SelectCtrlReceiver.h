// The receiving side of the Find controllers window's hand-back. The window holds its receiver
// (the main window) in FHandle and calls it synchronously with the chosen controllers; no
// receiver means nothing happens.
#pragma once

#include <vector>

class TCtrl;

constexpr unsigned WM_ADD_CURRENT_CTRL = 0x0B00;
constexpr unsigned WM_ADD_ALL_CTRLS = 0x0B01;

// The controllers of one hand-back: the records of the chosen items of the Find controllers
// list, in index order. They belong to the window and are valid during the call only.
using HandedCtrls = std::vector<const TCtrl*>;

class SelectCtrlReceiver {
public:
    virtual ~SelectCtrlReceiver() = default;
    // WM_ADD_CURRENT_CTRL: the selected controllers of the Find controllers list.
    virtual void WMAddCurrentCtrl(const HandedCtrls& ctrls) = 0;
    // WM_ADD_ALL_CTRLS: every controller of the Find controllers list.
    virtual void WMAddAllCtrls(const HandedCtrls& ctrls) = 0;
};
