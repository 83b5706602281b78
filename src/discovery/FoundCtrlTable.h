// The table of found controllers of the Find controllers window: one row per accepted discovery
// answer. Rows are kept in ascending order of IP_INT (compared as signed 64-bit numbers); rows
// with equal keys stay in the order in which they were appended. A field that was never written
// is empty and reads as 0 (numbers) or "" (texts).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct FoundCtrlRow {
    std::optional<int32_t> CTRL_TYPE;
    std::optional<int32_t> UPD_CTRL_TYPE;
    QString MODEL_NAME;       // at most 100 characters
    QString SHORT_MODEL_NAME; // at most 100 characters
    QString IP;               // at most 15 characters
    std::optional<int64_t> IP_INT;
    QString NET_MASK;  // at most 15 characters
    QString IP_ROUTER; // at most 15 characters
    QString MAC;       // at most 17 characters
    std::optional<int64_t> MAC_INT;
    std::optional<bool> SELECTED;
    QString IP_Real; // at most 15 characters

    // The numeric fields read as numbers: an empty field gives 0.
    int32_t CtrlTypeAsInteger() const { return CTRL_TYPE.value_or(0); }
    int32_t UpdCtrlTypeAsInteger() const { return UPD_CTRL_TYPE.value_or(0); }
    int64_t IPIntAsLargeInt() const { return IP_INT.value_or(0); }
    int64_t MacIntAsLargeInt() const { return MAC_INT.value_or(0); }
};

class FoundCtrlTable {
public:
    // Adds a row in its place by IP_INT, behind every row with an equal key. Texts longer than
    // their field are cut to the field's size. An empty IP_INT sorts before every number.
    void Append(FoundCtrlRow row);
    // Whether a row holds exactly this pair of address text and MAC text.
    bool Lookup(const QString& ip, const QString& mac) const;
    // The first row (in key order) whose IP_INT equals `ipInt`, or nullptr.
    const FoundCtrlRow* Locate(int64_t ipInt) const;
    // Removes every row.
    void EmptyDataSet() { FRows.clear(); }

    bool IsEmpty() const { return FRows.empty(); }
    int RecordCount() const { return static_cast<int>(FRows.size()); }
    // Row `i` (0-based) in key order.
    const FoundCtrlRow& Row(int i) const { return FRows.at(static_cast<size_t>(i)); }

    auto begin() const { return FRows.begin(); }
    auto end() const { return FRows.end(); }

private:
    std::vector<FoundCtrlRow> FRows;
};
