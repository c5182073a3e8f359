#include "results/GridSort.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "db/CellNumber.h"
#include "db/CellText.h"
#include "db/Collations.h"
#include "db/TextTable.h"
#include "export/CellValues.h"
#include "format/JetOrder.h"

namespace kestrix {

namespace {

using Rows = std::vector<qsizetype>;

struct Keyed {
    double key;
    qsizetype row;
};

// Sorts on a number read from each cell; `tie` orders cells whose numbers are equal (0: keep).
// `same` tells numbers that count as equal although they differ (by default none do).
template <typename KeyOf, typename Tie, typename Same = std::equal_to<double>>
void sortByKey(Rows::iterator first, Rows::iterator last, bool descending, KeyOf keyOf, Tie tie,
               Same same = {}) {
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(last - first));
    for (auto it = first; it != last; ++it) {
        keyed.push_back({keyOf(*it), *it});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (!same(a.key, b.key)) {
            return descending ? b.key < a.key : a.key < b.key;
        }
        const int c = tie(a.row, b.row);
        return descending ? c > 0 : c < 0;
    });
    for (const Keyed& k : keyed) {
        *first++ = k.row;
    }
}

// Sorts a numeric column on each cell's number, `value(row)`, in the order the text of the
// values gives, so that a table referring to a column store and the same table as text sort
// alike: Currency and Decimal by exact value, the rest as shown (see below).
template <typename ValueOf>
void sortNumbersBy(const TextTable& table, int column, JetType type, bool descending, Rows& rows,
                   ValueOf value) {
    const bool stored = table.refersToStore();
    // Null cells and cells that hold no number go last.
    const auto last = std::stable_partition(rows.begin(), rows.end(),
                                            [&](qsizetype row) { return value(row).has_value(); });
    const auto number = [&](qsizetype row) { return *value(row); };

    if (jetOrderOf(type) == JetOrder::ExactDecimal) {
        // The nearest double orders every pair it tells apart; the exact text orders the rest.
        // A referring table makes the text of a cell in one buffer a thread, so the first of
        // two cells compared is copied before the second is read.
        const auto exact = [&](qsizetype a, qsizetype b) {
            thread_local std::string first;
            first.assign(table.cell(a, column));
            return Collations::compareDecimal(first, table.cell(b, column));
        };
        sortByKey(rows.begin(), last, descending, number, exact);
        return;
    }
    // A stored Single or Double is shown with 7 or 15 digits: values that differ by less are
    // equal as text, and keep their order as the text sort does. Only such close pairs are
    // written.
    const double close = !stored                   ? 0
                         : type == JetType::Single ? 1e-6
                         : type == JetType::Double ? 1e-14
                                                   : 0;
    const auto same = [&](double a, double b) {
        if (a == b) {
            return true;
        }
        if (std::fabs(a - b) > close * std::max(std::fabs(a), std::fabs(b))) {
            return false;
        }
        thread_local std::string textA;
        thread_local std::string textB;
        JetCell ca;
        ca.kind = JetCell::Kind::Real;
        ca.real = a;
        JetCell cb = ca;
        cb.real = b;
        return cellText(type, ca, textA) == cellText(type, cb, textB);
    };
    sortByKey(
        rows.begin(), last, descending, number, [](qsizetype, qsizetype) { return 0; }, same);
}

// The numbers are CellNumber::of, a stored column's type looked up once.
void sortNumbers(const TextTable& table, int column, JetType type, bool descending, Rows& rows) {
    if (!table.refersToStore()) {
        sortNumbersBy(table, column, type, descending, rows,
                      [&](qsizetype row) { return CellNumber::of(table, row, column); });
        return;
    }
    const JetType storedType = table.storedType(column);
    if (jetOrderOf(type) == JetOrder::ExactDecimal) {
        sortNumbersBy(table, column, type, descending, rows, [&](qsizetype row) {
            return CellNumber::fromStored(storedType, *table.storedCell(row, column));
        });
        return;
    }
    sortNumbersBy(table, column, type, descending, rows, [&](qsizetype row) {
        const JetCell cell = *table.storedCell(row, column);
        // Only Currency and Decimal are stored as text: leaving text out keeps the call of the
        // text reading out of this loop, a tenth of the sort's time.
        const std::optional<double> v = cell.kind == JetCell::Kind::Text
                                            ? std::nullopt
                                            : CellNumber::fromStored(storedType, cell);
        // The largest doubles are written rounded beyond the largest one: no number as text,
        // so they go with the Nulls, where the same rows as text have them.
        return v && std::fabs(*v) > 1e308 ? CellNumber::fromText(table.cell(row, column)) : v;
    });
}

// A Large Number on its very 64-bit value (a double would tie neighbours beyond 2^53), from the
// stored integer or from the text; cells that hold none go last with the Nulls.
void sortWholeNumbers(const TextTable& table, int column, bool descending, Rows& rows) {
    std::vector<std::pair<std::int64_t, qsizetype>> keyed;
    keyed.reserve(rows.size());
    Rows rest;
    for (const qsizetype row : rows) {
        std::optional<std::int64_t> v;
        if (const std::optional<JetCell> stored = table.storedCell(row, column)) {
            if (stored->kind == JetCell::Kind::Integer) {
                v = stored->integer;
            }
        } else if (!table.isNull(row, column)) {
            v = CellNumber::wholeFromText(table.cell(row, column));
        }
        if (v) {
            keyed.emplace_back(*v, row);
        } else {
            rest.push_back(row);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return descending ? b.first < a.first : a.first < b.first;
    });
    auto out = rows.begin();
    for (const auto& k : keyed) {
        *out++ = k.second;
    }
    std::copy(rest.begin(), rest.end(), out);
}

}  // namespace

void sortRows(const TextTable& table, int column, JetType type, bool descending, Rows& rows) {
    if (type == JetType::LargeNumber) {
        sortWholeNumbers(table, column, descending, rows);
        return;
    }
    if (CellNumber::holdsNumbers(type)) {
        sortNumbers(table, column, type, descending, rows);
        return;
    }
    const auto cell = [&](qsizetype row) { return table.cell(row, column); };
    const auto noTie = [](qsizetype, qsizetype) { return 0; };
    if (type == JetType::Boolean) {
        // A stored Yes/No is True when its whole part is not 0, as its text is made (a real
        // value is compared, never cast: beyond int64's range the cast is undefined).
        const auto isTrue = [&](qsizetype row) {
            if (const std::optional<JetCell> v = table.storedCell(row, column)) {
                return v->kind == JetCell::Kind::Integer ? v->integer != 0
                                                         : !(std::abs(v->real) < 1);
            }
            return cell(row) == std::string_view("True");
        };
        const auto last = std::stable_partition(
            rows.begin(), rows.end(), [&](qsizetype row) { return !table.isNull(row, column); });
        sortByKey(
            rows.begin(), last, descending, [&](qsizetype row) { return booleanRank(isTrue(row)); },
            noTie);
        return;
    }
    if (type == JetType::DateTime) {
        // Cells whose text is no date go with the Nulls, after every value.
        const auto last = std::stable_partition(rows.begin(), rows.end(), [&](qsizetype row) {
            return !table.isNull(row, column) && CellValues::dateSeconds(cell(row));
        });
        sortByKey(
            rows.begin(), last, descending,
            [&](qsizetype row) { return *CellValues::dateSeconds(cell(row)); }, noTie);
        return;
    }
    const auto last = std::stable_partition(
        rows.begin(), rows.end(), [&](qsizetype row) { return !table.isNull(row, column); });
    // A referring table makes the text of a cell in one buffer a thread, so the first of two
    // cells compared is copied before the second is read.
    std::stable_sort(rows.begin(), last, [&](qsizetype a, qsizetype b) {
        thread_local std::string first;
        int c = 0;
        if (table.refersToStore()) {
            first.assign(cell(a));
            c = Collations::compareText(first, cell(b));
        } else {
            c = Collations::compareText(cell(a), cell(b));
        }
        return descending ? c > 0 : c < 0;
    });
}

}  // namespace kestrix
