#include "results/GridSort.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

#include "db/CellText.h"
#include "db/Collations.h"
#include "db/TextTable.h"
#include "format/JetOrder.h"
#include "export/CellValues.h"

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

// A stored number of a column sorted by number or Yes/No; nullopt for Null and for what the
// text path would find no number in (infinity).
std::optional<double> storedNumber(const JetCell& cell) {
    const double v = cell.kind == JetCell::Kind::Integer ? double(cell.integer)
                     : cell.kind == JetCell::Kind::Real  ? cell.real
                                                         : NAN;
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Sorts a table referring to a column store on the typed values it holds, in the order the
// text of the values gives (see below); false for a type whose text is read instead.
bool sortStored(const TextTable& table, int column, JetType type, bool descending, Rows& rows) {
    const JetOrder order = jetOrderOf(type);
    if (!table.refersToStore() || (order != JetOrder::Number && order != JetOrder::Boolean)) {
        return false;
    }
    const auto value = [&](qsizetype row) {
        const std::optional<double> v = storedNumber(*table.storedCell(row, column));
        // The largest doubles are written rounded beyond the largest one: no number as text.
        return v && std::fabs(*v) > 1e308 ? CellValues::number(table.cell(row, column)) : v;
    };
    const auto last = std::stable_partition(rows.begin(), rows.end(), [&](qsizetype row) {
        return !table.isNull(row, column) && value(row);
    });
    const auto noTie = [](qsizetype, qsizetype) { return 0; };
    if (order == JetOrder::Boolean) {
        // As the text is made: True when the whole part is not 0.
        sortByKey(
            rows.begin(), last, descending,
            [&](qsizetype row) { return booleanRank(std::int64_t(*value(row)) != 0); }, noTie);
        return true;
    }
    // A Single or a Double is shown with 7 or 15 digits: values that differ by less are equal
    // as text, and keep their order as the text sort does. Only such close pairs are written.
    const double close = type == JetType::Single  ? 1e-6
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
    sortByKey(rows.begin(), last, descending, [&](qsizetype row) { return *value(row); }, noTie,
              same);
    return true;
}

}  // namespace

void sortRows(const TextTable& table, int column, JetType type, bool descending, Rows& rows) {
    if (sortStored(table, column, type, descending, rows)) {
        return;
    }
    const auto cell = [&](qsizetype row) { return table.cell(row, column); };
    // A referring table makes the text of a cell in one buffer a thread, so the first of two
    // cells compared is copied before the second is read.
    const auto compare = [&](int (*by)(std::string_view, std::string_view), qsizetype a,
                             qsizetype b) {
        if (!table.refersToStore()) {
            return by(cell(a), cell(b));
        }
        thread_local std::string first;
        first.assign(cell(a));
        return by(first, cell(b));
    };
    const auto noTie = [](qsizetype, qsizetype) { return 0; };

    // Cells whose text is no value of the type go with the Nulls, after every value.
    std::optional<double> (*valueOf)(std::string_view) = nullptr;
    if (CellValues::isNumeric(type)) {
        valueOf = CellValues::number;
    } else if (type == JetType::DateTime) {
        valueOf = CellValues::dateSeconds;
    }
    const auto last = std::stable_partition(rows.begin(), rows.end(), [&](qsizetype row) {
        return !table.isNull(row, column) && (!valueOf || valueOf(cell(row)));
    });

    if (type == JetType::Currency || type == JetType::Decimal) {
        // The nearest double orders every pair it tells apart; the exact text orders the rest.
        sortByKey(
            rows.begin(), last, descending, [&](qsizetype row) { return *valueOf(cell(row)); },
            [&](qsizetype a, qsizetype b) { return compare(Collations::compareDecimal, a, b); });
    } else if (valueOf) {
        sortByKey(
            rows.begin(), last, descending, [&](qsizetype row) { return *valueOf(cell(row)); },
            noTie);
    } else if (type == JetType::Boolean) {
        sortByKey(
            rows.begin(), last, descending,
            [&](qsizetype row) { return booleanRank(cell(row) == std::string_view("True")); },
            noTie);
    } else {
        std::stable_sort(rows.begin(), last, [&](qsizetype a, qsizetype b) {
            const int c = compare(Collations::compareText, a, b);
            return descending ? c > 0 : c < 0;
        });
    }
}

}  // namespace kestrix
