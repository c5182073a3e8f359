/*
 * Writes a stored value as text, choosing first by the cell's kind and then, for numbers, by the
 * column's type. Text comes back as a view of the cell's own bytes, while numbers and binary sizes
 * are written into the caller's scratch. The next call with the same scratch clears it, so a view
 * of it has to be used or copied before then.
 */
#include "db/CellText.h"

#include "db/ColumnStore.h"
#include "db/ValueText.h"

namespace kestrix {

std::string_view cellText(JetType type, const JetCell& cell, std::string& scratch) {
    scratch.clear();
    switch (cell.kind) {
        case JetCell::Kind::Null:
            return {};
        case JetCell::Kind::Text:
            return cell.bytes;
        case JetCell::Kind::Blob:
            ValueText::appendBinary(scratch, cell.bytes.size());
            return scratch;
        case JetCell::Kind::Integer:
            if (type == JetType::Boolean) {
                ValueText::appendBoolean(scratch, cell.integer);
            } else {
                ValueText::appendInteger(scratch, cell.integer);
            }
            return scratch;
        case JetCell::Kind::Real:
            break;
    }
    if (type == JetType::Double) {
        char buf[ValueText::kDoubleBufferSize];
        scratch.assign(buf, ValueText::formatDouble(cell.real, buf));
    } else if (type == JetType::Boolean) {
        // Whole part as the cast gives it; beyond int64's range (where the cast is undefined)
        // it is no 0.
        const bool whole = cell.real > -9.2e18 && cell.real < 9.2e18;
        ValueText::appendBoolean(scratch, whole ? std::int64_t(cell.real) : 1);
    } else if (type == JetType::Single) {
        ValueText::appendSingle(scratch, float(cell.real));
    } else if (type == JetType::DateTime) {
        ValueText::appendDateTime(scratch, cell.real);
    } else {
        ValueText::appendDouble(scratch, cell.real);
    }
    return scratch;
}

std::string_view storedCellText(const ColumnStore& store, std::int64_t row, int column,
                                std::string& scratch) {
    const std::string_view text = cellText(store.type(column), store.cell(row, column), scratch);
    // A Null gives a view with no pointer; the empty literal takes its place, so the pointer can
    // be passed on even for an empty result.
    return text.data() ? text : std::string_view("", 0);
}

}  // namespace kestrix
