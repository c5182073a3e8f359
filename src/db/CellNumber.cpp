#include "db/CellNumber.h"

#include <charconv>
#include <cmath>

#include "db/TextTable.h"
#include "format/JetOrder.h"

namespace kestrix::CellNumber {

namespace {

std::optional<double> finite(double v) {
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

bool holdsNumbers(JetType type) {
    const JetOrder order = jetOrderOf(type);
    return order == JetOrder::Number || order == JetOrder::ExactDecimal;
}

std::optional<double> fromText(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return finite(value);
}

std::optional<double> fromStored(JetType type, const JetCell& cell) {
    if (!holdsNumbers(type)) {
        return std::nullopt;
    }
    switch (cell.kind) {
        case JetCell::Kind::Integer:
            return double(cell.integer);
        case JetCell::Kind::Real:
            return finite(cell.real);
        case JetCell::Kind::Text:
            return fromText(cell.bytes);
        case JetCell::Kind::Null:
        case JetCell::Kind::Blob:
            break;
    }
    return std::nullopt;
}

std::optional<double> of(const TextTable& table, qsizetype row, int column) {
    if (const std::optional<JetCell> stored = table.storedCell(row, column)) {
        return fromStored(table.storedType(column), *stored);
    }
    if (table.isNull(row, column)) {
        return std::nullopt;
    }
    return fromText(table.cell(row, column));
}

}  // namespace kestrix::CellNumber
