#pragma once

// Cells as a column store holds them, one of each numeric Jet type and of the others, with the
// number CellNumber reads from each and the text a result shows of it: the rows of the tests
// of that one reading in the grid sort, the plot and the workbook.

#include <QTest>
#include <cfloat>
#include <memory>
#include <optional>
#include <string>

#include "db/ColumnStore.h"
#include "db/TextTable.h"

Q_DECLARE_METATYPE(kestrix::JetType)
Q_DECLARE_METATYPE(std::optional<double>)

namespace StoredNumbers {

// One cell of `type` in a store of one column; `text` stands for Text, Currency and Decimal.
struct Cell {
    kestrix::JetType type = kestrix::JetType::Double;
    kestrix::JetCell::Kind kind = kestrix::JetCell::Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

inline Cell whole(kestrix::JetType type, std::int64_t v) {
    return {type, kestrix::JetCell::Kind::Integer, v, 0, {}};
}
inline Cell real(kestrix::JetType type, double v) {
    return {type, kestrix::JetCell::Kind::Real, 0, v, {}};
}
inline Cell text(kestrix::JetType type, std::string v) {
    return {type, kestrix::JetCell::Kind::Text, 0, 0, std::move(v)};
}
inline Cell null(kestrix::JetType type) {
    return {type, kestrix::JetCell::Kind::Null, 0, 0, {}};
}

// A table referring to a store whose one column of `cells.front().type` holds `cells`, one a
// row.
inline kestrix::TextTable storedTable(const std::vector<Cell>& cells) {
    auto store = std::make_shared<kestrix::ColumnStore>(
        std::vector<kestrix::JetColumn>{{"Value", cells.front().type, 6, false}});
    std::vector<std::uint32_t> rows;
    for (const Cell& c : cells) {
        kestrix::JetCell cell;
        cell.kind = c.kind;
        cell.integer = c.integer;
        cell.real = c.real;
        cell.bytes = c.text;
        store->append({cell});
        rows.push_back(std::uint32_t(rows.size()));
    }
    store->finish();
    return kestrix::TextTable::referring(std::move(store), {0}, std::move(rows));
}

// The same cells as text, as a statement the store cannot answer gives them.
inline kestrix::TextTable textTable(const kestrix::TextTable& stored) {
    kestrix::TextTable table(stored.columnCount());
    for (qsizetype r = 0; r < stored.rowCount(); ++r) {
        for (int c = 0; c < stored.columnCount(); ++c) {
            table.appendCell(stored.cell(r, c), stored.isNull(r, c));
        }
    }
    return table;
}

// Columns: the stored cell, the text a result shows of it, the number read from the stored
// value, and the number read from that text.
inline void addColumns() {
    QTest::addColumn<kestrix::JetType>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qlonglong>("integer");
    QTest::addColumn<double>("real");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<std::optional<double>>("stored");
    QTest::addColumn<std::optional<double>>("fromText");
}

inline void addRow(const char* name, const Cell& cell, const char* shown,
                   std::optional<double> stored, std::optional<double> fromText) {
    QTest::newRow(name) << cell.type << int(cell.kind) << qlonglong(cell.integer) << cell.real
                        << QByteArray::fromStdString(cell.text) << QByteArray(shown) << stored
                        << fromText;
}

inline void addRows() {
    using kestrix::JetType;
    const std::optional<double> none;
    addRow("Byte", whole(JetType::Byte, 255), "255", 255.0, 255.0);
    addRow("Integer", whole(JetType::Integer, -32768), "-32768", -32768.0, -32768.0);
    addRow("Long Integer", whole(JetType::LongInteger, -2147483648LL), "-2147483648", -2147483648.0,
           -2147483648.0);
    addRow("Single", real(JetType::Single, -2.5), "-2.5", -2.5, -2.5);
    addRow("Single whose text rounds", real(JetType::Single, double(0.1f)), "0.1", double(0.1f),
           0.1);
    addRow("Double", real(JetType::Double, 0.05), "0.05", 0.05, 0.05);
    addRow("Double with an exponent", real(JetType::Double, 1e-5), "1E-05", 1e-5, 1e-5);
    addRow("Double whose text rounds", real(JetType::Double, 0.1 + 0.2), "0.3", 0.1 + 0.2, 0.3);
    addRow("Double of 17 digits", real(JetType::Double, 1.2345678901234567), "1.23456789012346",
           1.2345678901234567, 1.23456789012346);
    addRow("largest Double, text beyond it", real(JetType::Double, -DBL_MAX),
           "-1.79769313486232E+308", -DBL_MAX, none);
    addRow("Currency", text(JetType::Currency, "18.5"), "18.5", 18.5, 18.5);
    addRow("Currency, smallest", text(JetType::Currency, "-922337203685477.5808"),
           "-922337203685477.5808", -922337203685477.5808, -922337203685477.5808);
    addRow("Decimal", text(JetType::Decimal, "-0.000001"), "-0.000001", -0.000001, -0.000001);
    addRow("Null", null(JetType::Double), "", none, none);
    addRow("Yes/No", whole(JetType::Boolean, -1), "True", none, none);
    addRow("Date/Time", real(JetType::DateTime, 37652), "2003-01-31", none, none);
    addRow("Text of digits", text(JetType::Text, "42"), "42", none, 42.0);
}

// The row's cell, from the columns of addColumns().
inline Cell fetchCell() {
    QFETCH(kestrix::JetType, type);
    QFETCH(int, kind);
    QFETCH(qlonglong, integer);
    QFETCH(double, real);
    QFETCH(QByteArray, bytes);
    return {type, kestrix::JetCell::Kind(kind), std::int64_t(integer), real, bytes.toStdString()};
}

// The current row of the data table: its cell stored, the same as text, and what it reads as.
struct Row {
    Cell cell;
    kestrix::TextTable stored;
    kestrix::TextTable text;
    QByteArray shown;
    std::optional<double> number;        // from the stored value
    std::optional<double> numberOfText;  // from the text
};

inline Row fetchRow() {
    QFETCH(QByteArray, shown);
    QFETCH(std::optional<double>, stored);
    QFETCH(std::optional<double>, fromText);
    Row row{fetchCell(), {}, {}, shown, stored, fromText};
    row.stored = storedTable({row.cell});
    row.text = textTable(row.stored);
    return row;
}

// Both without a number, or the same number bit for bit.
inline bool same(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

inline QByteArray describe(const std::optional<double>& v) {
    return v ? QByteArray::number(*v, 'g', 17) : QByteArray("no number");
}

}  // namespace StoredNumbers
