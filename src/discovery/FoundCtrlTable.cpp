/*
 * Keeps the found-controller rows in a vector sorted by IP_INT, cutting over-long texts as each
 * row comes in. Append finds the insertion point with upper_bound under keyLess, so the vector
 * stays sorted without a re-sort. Lookup and Locate scan the rows from the front.
 */
#include "FoundCtrlTable.h"

#include <algorithm>

namespace {

constexpr qsizetype ModelNameSize = 100;
constexpr qsizetype AddressSize = 15;
constexpr qsizetype MacSize = 17;

void cut(QString& s, qsizetype size) {
    if (s.size() > size)
        s.truncate(size);
}

// Key order: an empty key first, then ascending signed numbers.
bool keyLess(const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
    // An empty b is never greater than anything, so two empty keys compare equal and neither sorts
    // before the other.
    if (!b)
        return false;
    if (!a)
        return true;
    return *a < *b;
}

} // namespace

void FoundCtrlTable::Append(FoundCtrlRow row) {
    cut(row.MODEL_NAME, ModelNameSize);
    cut(row.SHORT_MODEL_NAME, ModelNameSize);
    cut(row.IP, AddressSize);
    cut(row.NET_MASK, AddressSize);
    cut(row.IP_ROUTER, AddressSize);
    cut(row.MAC, MacSize);
    cut(row.IP_Real, AddressSize);
    // upper_bound puts a new key behind its equals: with keys 5, 7, 7, 9 a new 7 goes to index 3,
    // behind both 7s, which keeps arrival order among equal keys.
    const auto at = std::upper_bound(FRows.begin(), FRows.end(), row.IP_INT,
                                     [](const std::optional<int64_t>& key, const FoundCtrlRow& r) {
                                         return keyLess(key, r.IP_INT);
                                     });
    FRows.insert(at, std::move(row));
}

bool FoundCtrlTable::Lookup(const QString& ip, const QString& mac) const {
    return std::any_of(FRows.begin(), FRows.end(),
                       [&](const FoundCtrlRow& r) { return r.IP == ip && r.MAC == mac; });
}

const FoundCtrlRow* FoundCtrlTable::Locate(int64_t ipInt) const {
    const auto it = std::find_if(FRows.begin(), FRows.end(), [&](const FoundCtrlRow& r) {
        // Rows with an empty IP_INT never match, even for ipInt 0, although IPIntAsLargeInt reads
        // them as 0.
        return r.IP_INT && *r.IP_INT == ipInt;
    });
    return it == FRows.end() ? nullptr : &*it;
}
