// The table-like rules of the main window, kept apart from the window so that they can be
// tested case by case: which commands are enabled, which group boxes a controller type shows,
// and which keys the password field takes.
#pragma once

#include "FontOps.h"
#include "WebDataOps.h"

#include <QString>
#include <Qt>

#include <optional>

// ---------------------------------------------------------------------------------------------
// Controller types
// ---------------------------------------------------------------------------------------------
// IsWEBDataCtrlType (16..53) and IsFontCtrlType (17, 31, 65, 66) come with their operations.
// Types that show the WEB-data group (both groups of the newer controllers: 16..53, 64..96).
constexpr bool ShowsWEBDataGroup(int c) {
    return (c >= 16 && c <= 53) || (c >= 64 && c <= 96);
}

// ---------------------------------------------------------------------------------------------
// Enable rules of the main window's commands
// ---------------------------------------------------------------------------------------------
struct MainEnableInput {
    bool Busy = false;         // an operation runs (FCommandExecute)
    int LineCount = 0;         // lines of the controller list
    bool HasSelection = false; // a line is selected
    int SelCtrlType = 0;       // FCtrlType of the first selected line (when there is one)
    int FontFileCount = 0;     // lines of the font-file list
};

struct MainEnableState {
    bool GetCtrls = false;         // acGetCtrls
    bool DelCurrent = false;       // acDelCurrent
    bool DelAll = false;           // acDelAll
    bool WEBData = false;          // bSendWEBData, bDeleteWEBData
    bool SendFonts = false;        // bSendOrvanFonts
    bool FirmwareVersions = false; // bFirmwareVersions
    bool FactoryIPAddress = false; // acGetFactoryIPAddress
    bool BurnFormat = false;       // bBurn, bFormat

    bool operator==(const MainEnableState&) const = default;
};

MainEnableState MainEnableRules(const MainEnableInput& in);

// ---------------------------------------------------------------------------------------------
// Group boxes by the selected line
// ---------------------------------------------------------------------------------------------
struct GroupBoxState {
    bool WEBData = false;
    bool Fonts = false;
    // New caption of the fonts group and new filter of the font dialog; absent: unchanged.
    std::optional<QString> FontsCaption;
    std::optional<QString> FontFilter;
};

// `ctrlType` absent: no selected line, or a line without a controller.
GroupBoxState GroupBoxesFor(std::optional<int> ctrlType);

// The window's outer height after the versions were read: tall enough for the shown group boxes
// and 250 pixels more; it only ever grows.
int HeightForGroupBoxes(int height, int webDataHeight, bool webDataShown, int fontsHeight,
                        bool fontsShown);

// ---------------------------------------------------------------------------------------------
// Password key filter
// ---------------------------------------------------------------------------------------------
// Virtual-key codes of the keys that the filter knows.
constexpr int VK_BACK = 0x08;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_0 = 0x30;
constexpr int VK_A = 0x41;
constexpr int VK_NUMPAD0 = 0x60;

// Whether a key (virtual-key code) may put its character into the password field: Backspace,
// Delete, the digit keys, the keypad digit keys and the letter keys.
constexpr bool IsPasswordKey(int vk) {
    return vk == VK_BACK || vk == VK_DELETE || (vk >= 0x30 && vk <= 0x39) ||
           (vk >= 0x60 && vk <= 0x69) || (vk >= 0x41 && vk <= 0x5A);
}

// The virtual-key code of a pressed key, judged by the key and not by the character it gives.
// `scanCode` is the platform's key code (X11 and Wayland both use evdev codes + 8): it names the
// main-row digit keys whatever the layout and the shift state, and the letter keys of a layout
// without Latin letters by their place. A Latin layout's letter keys are the letters it gives
// them, wherever it puts them. Without a key code (0) the Qt key decides. Keys the filter does
// not know give 0.
int PasswordVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode);

// Maximum length of the password field.
constexpr int PasswordMaxLength = 10;

// ---------------------------------------------------------------------------------------------
// Open dialogs
// ---------------------------------------------------------------------------------------------
// A filter as the forms write it ("Description|mask1;mask2", pairs joined by '|') in the form
// of the Qt file dialog ("Description (mask1 mask2)", one per line of the returned text, joined
// by ";;").
QString QtFileDialogFilter(const QString& filter);
