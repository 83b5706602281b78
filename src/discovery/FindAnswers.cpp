/*
 * Turns discovery datagrams into rows of found controllers, and rows into controller records.
 * DecodeFindAnswer is the entry point: it runs the acceptance test, refuses an all-FF address,
 * fills the text and number fields with the byte helpers below, and picks the update type and
 * model by answer form. StoreFoundCtrl then adds the row unless its address and MAC text are
 * already in the table, and FillCtrlFromRow copies a row into a record. The functions keep no
 * state between calls.
 */
#include "FindAnswers.h"

#include "Bytes.h"
#include "updHardware64r.h"

bool AcceptFindAnswer(std::span<const uint8_t> answer, FindAnswerForm form) {
    // The size check comes first so that every fixed offset read afterwards lies inside the
    // buffer.
    if (answer.size() < static_cast<size_t>(FindAnswerSize(form)))
        return false;
    const uint8_t* a = answer.data();
    const int type = a[FindAnswer::CtrlType];
    const bool typeOk =
        form == FindAnswerForm::Short ? (type >= 1 && type <= 97) : (type >= 10 && type <= 12);
    // A datagram that carries the request signature is a request rather than an answer, so it is
    // refused.
    return readLe16(a + FindAnswer::Signature) != UdpSignatureRequest &&
           a[FindAnswer::Facility] == 1 && typeOk && a[FindAnswer::CmdType] == 1;
}

int64_t AnswerIPInt(const uint8_t* address4) {
    const uint32_t v = (static_cast<uint32_t>(address4[0]) << 24) |
                       (static_cast<uint32_t>(address4[1]) << 16) |
                       (static_cast<uint32_t>(address4[2]) << 8) | address4[3];
    return static_cast<int64_t>(static_cast<int32_t>(v));
}

QString DottedText(const uint8_t* bytes4) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(bytes4[0])
        .arg(bytes4[1])
        .arg(bytes4[2])
        .arg(bytes4[3]);
}

QString MacText(const uint8_t* mac6) {
    QString s;
    s.reserve(17);
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            s += QLatin1Char(':');
        // Width 2 with fill '0' and base 16 gives two digits per byte, so bytes 0A 1B become
        // "0a:1b".
        s += QStringLiteral("%1").arg(mac6[i], 2, 16, QLatin1Char('0')).toLower();
    }
    return s;
}

int64_t MacNumber(const uint8_t* mac6) {
    int64_t v = 0;
    // Six shifts of 8 fill only 48 bits, so the result is never negative; for example, 00 00 00 00
    // 01 02 gives 258.
    for (int i = 0; i < 6; ++i)
        v = (v << 8) | mac6[i];
    return v;
}

std::optional<int> UpdTypeOfShortAnswer(int ctrlType, uint32_t cardCapacity) {
    // Types 3..6 depend on the card capacity: 10000 picks the first value and 50000 the second, so
    // type 4 with 50000 gives 53. Any other capacity gives no type.
    auto byCapacity = [cardCapacity](int small, int large) -> std::optional<int> {
        if (cardCapacity == 10000)
            return small;
        if (cardCapacity == 50000)
            return large;
        return std::nullopt;
    };
    switch (ctrlType) {
    case 1:
        return 48;
    case 2:
        return 49;
    case 3:
        return byCapacity(50, 51);
    case 4:
        return byCapacity(52, 53);
    case 5:
        return byCapacity(54, 55);
    case 6:
        return byCapacity(56, 57);
    case 13:
        return 60;
    case 14:
        return 61;
    case 64:
        return 39;
    case 65:
    case 66:
        return 42;
    default:
        break;
    }
    // The switch cases lie outside both ranges, so nothing is mapped twice. Type 16 gives 1 and
    // type 53 gives 38. Accepted types 7..12, 15, 54..63 and 97 fall through to no type.
    if (ctrlType >= 16 && ctrlType <= 53)
        return ctrlType - 15;
    if (ctrlType >= 67 && ctrlType <= 96)
        return 45;
    return std::nullopt;
}

std::optional<int> UpdTypeOfLongAnswer(int ctrlType) {
    switch (ctrlType) {
    case 10:
    case 12:
        return 59;
    case 11:
        return 58;
    default:
        return std::nullopt;
    }
}

std::optional<FoundCtrlRow> DecodeFindAnswer(std::span<const uint8_t> answer, FindAnswerForm form) {
    if (!AcceptFindAnswer(answer, form))
        return std::nullopt;
    const uint8_t* a = answer.data();
    const uint8_t* ip = a + FindAnswer::IPAddress;
    // This runs after acceptance, so a well-formed answer that carries the all-FF address is still
    // dropped.
    if (ip[0] == 0xFF && ip[1] == 0xFF && ip[2] == 0xFF && ip[3] == 0xFF)
        return std::nullopt;

    FoundCtrlRow row;
    row.IP = DottedText(ip);
    row.IP_INT = AnswerIPInt(ip);
    // IP_Real starts out the same as IP.
    row.IP_Real = row.IP;
    row.NET_MASK = DottedText(a + FindAnswer::NetMask);
    row.IP_ROUTER = DottedText(a + FindAnswer::Router);
    row.MAC = MacText(a + FindAnswer::MACAddress);
    const int type = a[FindAnswer::CtrlType];
    row.CTRL_TYPE = type;
    // Only short answers set MAC_INT and take their model from the raw controller type. Long
    // answers keep the row's default MAC_INT.
    if (form == FindAnswerForm::Short) {
        row.MAC_INT = MacNumber(a + FindAnswer::MACAddress);
        const std::optional<int> upd =
            UpdTypeOfShortAnswer(type, readLe32(a + FindAnswer::CardCapacity));
        if (upd)
            row.UPD_CTRL_TYPE = *upd;
        const TCtrlModelFirmwareInfo& model = CtrlModel(type);
        row.MODEL_NAME = model.ModelName;
        row.SHORT_MODEL_NAME = model.ShortModelName;
    } else {
        const std::optional<int> upd = UpdTypeOfLongAnswer(type);
        if (upd)
            row.UPD_CTRL_TYPE = *upd;
        // Accepted long answers have types 10..12, and each of these maps to an update type, so
        // the fallback 0 is never reached from DecodeFindAnswer.
        const TCtrlModelFirmwareInfo& model = UpdCtrlModel(upd.value_or(0));
        row.MODEL_NAME = model.ModelName;
        row.SHORT_MODEL_NAME = model.ShortModelName;
    }
    return row;
}

bool StoreFoundCtrl(FoundCtrlTable& table, const FoundCtrlRow& row) {
    // Duplicates are matched on the text pair, so the same MAC at a new address is stored as
    // another row.
    if (table.Lookup(row.IP, row.MAC))
        return false;
    table.Append(row);
    return true;
}

void FillCtrlFromRow(TCtrl& ctrl, const FoundCtrlRow& row) {
    ctrl.FIPAddress = row.IP;
    ctrl.FIPInteger = row.IPIntAsLargeInt();
    ctrl.FIPNetMask = row.NET_MASK;
    ctrl.FIPRouter = row.IP_ROUTER;
    ctrl.FMACAddress = row.MAC;
    ctrl.FMACAddressInt = row.MacIntAsLargeInt();
    ctrl.FModelName = row.MODEL_NAME;
    ctrl.FShortModelName = row.SHORT_MODEL_NAME;
    ctrl.FCtrlType = static_cast<uint8_t>(row.CtrlTypeAsInteger());
    ctrl.FUpdCtrlType = static_cast<uint8_t>(row.UpdCtrlTypeAsInteger());
    ctrl.FHWCtrlVersion = 0;
}
