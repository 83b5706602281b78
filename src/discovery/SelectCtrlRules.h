// Rules of the Find controllers window that do not need the window: the controller kinds and
// their list groups, the status and counter texts, the enable rules of the actions and the limits
// applied to the stored settings.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------------------------
// Controller kinds. The kind index is both the item index of the "Type" box and the id of the
// list group that shows that kind.
// ---------------------------------------------------------------------------------------------
constexpr int CtrlKindAll = 0;
constexpr int CtrlKindLast = 5;

// The items of the "Type" box, index 0 ("All") to 5.
QStringList CtrlKindCaptions();
// The caption of kind `index`; an empty text outside 0..5.
QString CtrlKindCaption(int index);
// The group of a controller type: 1 access controllers MH/D37 (16..53, 64..96), 2 access
// controllers (1..6), 3 fire alarm panels (10, 12), 4 alarm loop drivers (11), 5 the two further
// models (13, 14), 0 for every other type.
int CtrlKindGroup(int ctrlType);

// A group header with its count: "Fire alarm panels (0)".
QString GroupHeaderWithCount(const QString& header, int count);

// ---------------------------------------------------------------------------------------------
// Status texts
// ---------------------------------------------------------------------------------------------
// The counter label: "Controllers - N".
QString CtrlCountText(int count);
// The status after a broadcast search and after Stop, which tells by the table.
QString FindEndStatus(bool tableEmpty);

// ---------------------------------------------------------------------------------------------
// Enable rules of the actions (the close action is always enabled).
// ---------------------------------------------------------------------------------------------
// The search that runs. While one runs, the actions keep the states that the search set at its
// start: a broadcast search can only be stopped, a search by address not even that.
enum class SelectCtrlSearch { None, Broadcast, ByAddress };

struct SelectCtrlEnableInput {
    SelectCtrlSearch Search = SelectCtrlSearch::None;
    bool Adding = false;          // a hand-back runs
    bool InterfaceChosen = false; // the interface box has a chosen item
    bool HasSelection = false;    // the list has a selected item
    int SelectedCtrlType = 0;     // the controller type of the first selected item
    int ItemCount = 0;            // items of the list
    bool AddressBlank = true;     // all four fields of the address box are empty
};

struct SelectCtrlEnableState {
    bool Stop = false;
    bool Find = false;
    bool AddCurrentCtrl = false;
    bool AddAllCtrls = false;
    bool OtherConnUDP = false;
    bool FindOnIPAddress = false;

    bool operator==(const SelectCtrlEnableState&) const = default;
};

SelectCtrlEnableState SelectCtrlEnableRules(const SelectCtrlEnableInput& in);

// ---------------------------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------------------------
// The top-left corner that centres a window frame of `size` over the frame `owner` (halves
// rounded towards zero; a larger window reaches out on both sides).
QPoint CentredOver(const QRect& owner, const QSize& size);

// ---------------------------------------------------------------------------------------------
// Stored settings
// ---------------------------------------------------------------------------------------------
// "NetInterfaceIndex": a value above the number of local addresses becomes 0 ("All"); a negative
// value passes and leaves the box without a chosen item.
int ClampNetInterfaceIndex(int stored, int interfaceCount);
// "TypeCtrlsIndex": a value above 5 becomes 0 ("All"); a negative value passes.
int ClampTypeCtrlsIndex(int stored);
// "UDPTimeOut": the time-out in force is the one the box shows, 1..30 s.
int ClampUDPTimeOut(int stored);
