#include "results/GridSort.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "db/Collations.h"
#include "db/TextTable.h"
#include "results/CellValues.h"

namespace kestrix {

namespace {

using Rows = std::vector<qsizetype>;

struct Keyed {
    double key;
    qsizetype row;
};

// Sorts on a number read from each cell; `tie` orders cells whose numbers are equal (0: keep).
template <typename KeyOf, typename Tie>
void sortByKey(Rows::iterator first, Rows::iterator last, bool descending, KeyOf keyOf, Tie tie) {
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(last - first));
    for (auto it = first; it != last; ++it) {
        keyed.push_back({keyOf(*it), *it});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) {
            return descending ? b.key < a.key : a.key < b.key;
        }
        const int c = tie(a.row, b.row);
        return descending ? c > 0 : c < 0;
    });
    for (const Keyed& k : keyed) {
        *first++ = k.row;
    }
}

}  // namespace

void sortRows(const TextTable& table, int column, JetType type, bool descending, Rows& rows) {
    const auto cell = [&](qsizetype row) { return table.cell(row, column); };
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
            [&](qsizetype a, qsizetype b) { return Collations::compareDecimal(cell(a), cell(b)); });
    } else if (valueOf) {
        sortByKey(
            rows.begin(), last, descending, [&](qsizetype row) { return *valueOf(cell(row)); },
            noTie);
    } else if (type == JetType::Boolean) {
        sortByKey(
            rows.begin(), last, descending,
            [&](qsizetype row) { return cell(row) == std::string_view("True") ? -1.0 : 0.0; },
            noTie);
    } else {
        std::stable_sort(rows.begin(), last, [&](qsizetype a, qsizetype b) {
            const int c = Collations::compareText(cell(a), cell(b));
            return descending ? c > 0 : c < 0;
        });
    }
}

}  // namespace kestrix
