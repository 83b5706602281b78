/*
 * Holds the Find controllers window's rules, which need no window: kind captions, the mapping of
 * controller types to list groups, status and counter texts, the enabling of the actions,
 * centring, and the limits on stored settings. Each function works from its arguments and the
 * loaded strings alone.
 */
#include "SelectCtrlRules.h"

#include "updCommon.h"
#include "updHardware64r.h"

#include <algorithm>

QStringList CtrlKindCaptions() {
    return {
        QStringLiteral("All"),
        QStringLiteral("Access controllers MH/D37"),
        QStringLiteral("Access controllers"),
        QStringLiteral("Fire alarm panels"),
        QStringLiteral("Alarm loop drivers"),
        QStringLiteral("Ravex-ZN36, Ravex-MW36 controllers"),
    };
}

QString CtrlKindCaption(int index) {
    const QStringList captions = CtrlKindCaptions();
    return (index >= 0 && index < captions.size()) ? captions.at(index) : QString();
}

int CtrlKindGroup(int ctrlType) {
    // The long-header range is tested first, so a type in that range always lands in group 1.
    if (IsLongHeaderType(ctrlType))
        return 1;
    if (ctrlType >= 1 && ctrlType <= 6)
        return 2;
    if (ctrlType == 10 || ctrlType == 12)
        return 3;
    if (ctrlType == 11)
        return 4;
    if (ctrlType == 13 || ctrlType == 14)
        return 5;
    return 0;
}

QString GroupHeaderWithCount(const QString& header, int count) {
    return header + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

QString CtrlCountText(int count) {
    return Format(QStringLiteral("%s - %d"), LoadStr(sControllers).toUtf8().constData(), count);
}

QString FindEndStatus(bool tableEmpty) {
    return LoadStr(tableEmpty ? sCtrlsNotFound : sSelectCtrls);
}

SelectCtrlEnableState SelectCtrlEnableRules(const SelectCtrlEnableInput& in) {
    SelectCtrlEnableState s;
    // A broadcast search enables only Stop. A search by address leaves every action disabled, Stop
    // included.
    if (in.Search == SelectCtrlSearch::Broadcast) {
        s.Stop = true;
        return s;
    }
    if (in.Search == SelectCtrlSearch::ByAddress)
        return s;
    // A running hand-back disables every action except FindOnIPAddress, which follows the address
    // box alone.
    const bool busy = in.Adding;
    s.Find = !busy && in.InterfaceChosen;
    s.AddCurrentCtrl = !busy && in.HasSelection;
    s.AddAllCtrls = !busy && in.ItemCount > 0;
    s.OtherConnUDP = !busy && in.HasSelection && IsLongHeaderType(in.SelectedCtrlType);
    s.FindOnIPAddress = !in.AddressBlank;
    return s;
}

QPoint CentredOver(const QRect& owner, const QSize& size) {
    // Example: an owner at (100, 50) sized 400x300 with a window of 201x100 gives x = 100 + 199 /
    // 2 = 199 and y = 50 + 100 = 150.
    return {owner.x() + (owner.width() - size.width()) / 2,
            owner.y() + (owner.height() - size.height()) / 2};
}

int ClampNetInterfaceIndex(int stored, int interfaceCount) {
    // With 2 addresses, a stored 2 stays (the second address) and a stored 3 becomes 0.
    return stored > interfaceCount ? 0 : stored;
}

int ClampTypeCtrlsIndex(int stored) {
    return stored > CtrlKindLast ? 0 : stored;
}

int ClampUDPTimeOut(int stored) {
    // A stored 0 becomes 1 and a stored 45 becomes 30.
    return std::clamp(stored, 1, 30);
}
