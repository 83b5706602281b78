// Discovery answers of any length: the acceptance test of both forms, the row that an accepted
// answer makes, the controller record filled from a row, and the table of found controllers fed
// with every 38-byte piece of the input.
#include "FindAnswers.h"
#include "FuzzInput.h"
#include "updHardware64r.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using fuzz::check;

// Compares in memory order, so a parse that stores the first dotted number in the lowest byte
// matches the answer's bytes as they lie in the buffer.
bool bytesEqual(uint32_t parsed, const uint8_t* bytes4) {
    return std::memcmp(&parsed, bytes4, 4) == 0;
}

// The row's texts and numbers say what the answer's bytes say.
void checkRow(const FoundCtrlRow& row, const uint8_t* a, FindAnswerForm form) {
    // Each address field is checked by parsing the row's text back and comparing it with the four
    // answer bytes at that field's offset.
    check(bytesEqual(StrToIPBytes(row.IP), a + FindAnswer::IPAddress), "address text", row.IP);
    check(row.IP_Real == row.IP, "shown address");
    check(bytesEqual(StrToIPBytes(row.NET_MASK), a + FindAnswer::NetMask), "mask text");
    check(bytesEqual(StrToIPBytes(row.IP_ROUTER), a + FindAnswer::Router), "router text");
    // The address number reads bytes 4 to 7, most significant first, as a signed 32-bit value; for
    // example C0 A8 01 02 gives 0xC0A80102, which as int32 is -1062731518, and IP_INT must hold
    // that negative number after widening to int64.
    const int32_t ipNumber =
        static_cast<int32_t>((uint32_t(a[4]) << 24) | (uint32_t(a[5]) << 16) | (a[6] << 8) | a[7]);
    check(row.IP_INT == int64_t{ipNumber}, "address number");

    // Seventeen characters are six two-digit pairs and five separators; the text must then convert
    // back to the six MAC bytes of the answer.
    check(row.MAC.size() == 17, "MAC text length", row.MAC);
    uint8_t mac[6];
    HexToMACBytes(MACStrToHex(row.MAC), mac);
    check(std::memcmp(mac, a + FindAnswer::MACAddress, 6) == 0, "MAC text", row.MAC);

    const int type = a[FindAnswer::CtrlType];
    check(row.CTRL_TYPE == type, "controller type");
    check(!row.SELECTED, "a new row is not selected");
    // In the short form the MAC number is the six bytes read most significant first, so it stays
    // below 2^48 and fits in int64; any update type must lie inside the update table.
    if (form == FindAnswerForm::Short) {
        int64_t macNumber = 0;
        for (int i = 0; i < 6; ++i)
            macNumber = macNumber * 256 + a[FindAnswer::MACAddress + i];
        check(row.MAC_INT == macNumber, "MAC number");
        if (row.UPD_CTRL_TYPE)
            check(*row.UPD_CTRL_TYPE >= 1 && *row.UPD_CTRL_TYPE <= UpdCtrlModelsHigh,
                  "update type out of the table");
        check(row.MODEL_NAME == CtrlModel(type).ModelName, "model name of the type");
    } else {
        // A long answer has no MAC number, and its update type depends only on whether the
        // controller type is 11 (58) or not (59); the model name then comes from the update table.
        check(!row.MAC_INT, "a long answer gives no MAC number");
        check(row.UPD_CTRL_TYPE == (type == 11 ? 58 : 59), "update type of a long answer");
        check(row.MODEL_NAME == UpdCtrlModel(*row.UPD_CTRL_TYPE).ModelName, "model name");
    }
}

// The controller record takes the discovery fields of the row and keeps every other field.
void checkRecord(const FoundCtrlRow& row) {
    // Fields outside the discovery row are preset to marker values, so the checks after
    // FillCtrlFromRow can tell which fields it touched.
    TCtrl ctrl;
    ctrl.FVersion = QStringLiteral("1.2.3.4");
    ctrl.FFactoryIPAddress = QStringLiteral("10.0.0.1");
    ctrl.FFullFileName = QStringLiteral("image.bin");
    ctrl.FHWCtrlVersion = 3;
    ctrl.listedUpdCtrlType = 42;
    FillCtrlFromRow(ctrl, row);
    check(ctrl.FIPAddress == row.IP && ctrl.FIPInteger == row.IPIntAsLargeInt() &&
              ctrl.FIPNetMask == row.NET_MASK && ctrl.FIPRouter == row.IP_ROUTER &&
              ctrl.FMACAddress == row.MAC && ctrl.FMACAddressInt == row.MacIntAsLargeInt(),
          "record addresses");
    check(ctrl.FCtrlType == row.CtrlTypeAsInteger() &&
              ctrl.FUpdCtrlType == row.UpdCtrlTypeAsInteger() &&
              ctrl.FModelName == row.MODEL_NAME && ctrl.FShortModelName == row.SHORT_MODEL_NAME,
          "record model");
    // The hardware version must be cleared to 0 rather than keep the preset 3.
    check(ctrl.FHWCtrlVersion == 0, "hardware version reset");
    check(ctrl.FVersion == QStringLiteral("1.2.3.4") &&
              ctrl.FFactoryIPAddress == QStringLiteral("10.0.0.1") &&
              ctrl.FFullFileName == QStringLiteral("image.bin") && ctrl.listedUpdCtrlType == 42,
          "fields outside the row changed");
}

void checkForm(const std::vector<uint8_t>& answer, FindAnswerForm form) {
    const auto size = static_cast<size_t>(FindAnswerSize(form));
    const bool accepted = AcceptFindAnswer(answer, form);
    // An answer shorter than the form's size must be refused; a longer one must get the same
    // verdict as a copy cut to exactly that size.
    if (answer.size() < size) {
        check(!accepted, "a short answer is accepted");
    } else {
        // Bytes behind the form's size are never looked at.
        const auto head = fuzz::exactCopy(std::span(answer).first(size));
        check(accepted == AcceptFindAnswer(head, form), "bytes past the form change the verdict");
    }
    const std::optional<FoundCtrlRow> row = DecodeFindAnswer(answer, form);
    if (!accepted) {
        check(!row, "a refused answer makes a row");
        return;
    }
    const uint8_t* ip = answer.data() + FindAnswer::IPAddress;
    // An accepted answer whose address bytes are all 0xFF yields no row; every other accepted
    // answer must yield one.
    const bool noAddress = ip[0] == 0xFF && ip[1] == 0xFF && ip[2] == 0xFF && ip[3] == 0xFF;
    check(row.has_value() != noAddress, "row of an accepted answer");
    if (!row)
        return;
    checkRow(*row, answer.data(), form);
    checkRecord(*row);
}

using Pair = std::pair<QString, QString>;

// The table's address and MAC text pairs in its own order, used both to detect changes and to
// compare order.
std::vector<Pair> pairsOf(const FoundCtrlTable& table) {
    std::vector<Pair> pairs;
    for (const FoundCtrlRow& r : table)
        pairs.emplace_back(r.IP, r.MAC);
    return pairs;
}

// Every 38-byte piece of the input as an answer of its own: the table keeps one row per pair of
// address and MAC texts, in ascending address number, equal numbers in the order stored.
void checkTable(const std::vector<uint8_t>& input) {
    // Pieces are cut at the short form's size and trailing bytes that do not fill a piece are
    // ignored; with the 38-byte form, a 100-byte input gives pieces at 0 and 38 and leaves 24
    // bytes unused.
    const size_t size = static_cast<size_t>(FindAnswerSize(FindAnswerForm::Short));
    FoundCtrlTable table;
    std::vector<FoundCtrlRow> stored;
    for (size_t at = 0; at + size <= input.size(); at += size) {
        const auto piece = fuzz::exactCopy(std::span(input).subspan(at, size));
        const std::optional<FoundCtrlRow> row = DecodeFindAnswer(piece, FindAnswerForm::Short);
        if (!row)
            continue;
        // A pair already stored must be refused by StoreFoundCtrl and leave the table untouched; a
        // new pair must be accepted.
        const bool known = std::any_of(stored.begin(), stored.end(), [&](const FoundCtrlRow& s) {
            return s.IP == row->IP && s.MAC == row->MAC;
        });
        const std::vector<Pair> before = pairsOf(table);
        check(StoreFoundCtrl(table, *row) == !known, "stored a pair twice or refused a new one");
        if (known)
            check(pairsOf(table) == before, "a refused row changed the table");
        else
            stored.push_back(*row);
        // Whether new or duplicate, the pair must be found afterwards.
        check(table.Lookup(row->IP, row->MAC), "stored row not found");
    }
    check(table.RecordCount() == static_cast<int>(stored.size()), "row count");
    // A stable sort by address number rebuilds the expected order: ascending numbers, ties kept in
    // the order they were stored.
    std::stable_sort(
        stored.begin(), stored.end(),
        [](const FoundCtrlRow& x, const FoundCtrlRow& y) { return *x.IP_INT < *y.IP_INT; });
    std::vector<Pair> expected;
    for (const FoundCtrlRow& r : stored)
        expected.emplace_back(r.IP, r.MAC);
    check(pairsOf(table) == expected, "table order");
    for (const FoundCtrlRow& r : stored) {
        // Locate by number must return some row carrying that same number.
        const FoundCtrlRow* first = table.Locate(*r.IP_INT);
        check(first && first->IP_INT == r.IP_INT, "located row");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The same bytes are tried as a short answer, as a long answer, and as a run of short pieces
    // for the table.
    const auto answer = fuzz::exactCopy({data, size});
    checkForm(answer, FindAnswerForm::Short);
    checkForm(answer, FindAnswerForm::Long);
    checkTable(answer);
    return 0;
}
