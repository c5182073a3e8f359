#pragma once

#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

#include "db/CellNumber.h"
#include "db/RowStream.h"
#include "db/TextTable.h"
#include "format/JetType.h"

namespace kestrix {

// A result as an export writes it: the header of field names, the Jet type of each column, and
// rows of a TextTable in the order given (all of them as stored when no order is given), with
// the table's columns in the order given (`columns[c]`: the table column written as column c;
// the header and the types are those of the columns written, in that order). It refers to what
// it is made from, which must outlive it.
class ResultRows {
public:
    ResultRows(const QStringList& header, const TextTable& table,
               const std::vector<JetType>* types = nullptr,
               const std::vector<qsizetype>* order = nullptr,
               const std::vector<int>* columns = nullptr)
        : header_(&header), table_(&table), types_(types), order_(order), columns_(columns) {}

    // Rows read by stepping `stream` (see RowStream) rather than held: for a writer that takes
    // them as they come through stream(); rowCount(), cell() and isNull() are not for them.
    explicit ResultRows(const RowStream& stream)
        : header_(&stream.columns().names),
          table_(nullptr),
          types_(&stream.columns().types),
          order_(nullptr),
          stream_(&stream) {}

    const QStringList& header() const { return *header_; }
    // Set for streamed rows.
    const RowStream* stream() const { return stream_; }
    int columnCount() const {
        return stream_    ? int(header_->size())
               : columns_ ? int(columns_->size())
                          : table_->columnCount();
    }
    qsizetype rowCount() const { return order_ ? qsizetype(order_->size()) : table_->rowCount(); }
    // Unknown for a column without a type.
    JetType type(int column) const {
        return types_ && column < int(types_->size()) ? (*types_)[std::size_t(column)]
                                                      : JetType::Unknown;
    }
    // Cells of the row-th row written.
    std::string_view cell(qsizetype row, int column) const {
        return table_->cell(stored(row), storedColumn(column));
    }
    bool isNull(qsizetype row, int column) const {
        return table_->isNull(stored(row), storedColumn(column));
    }
    // The cell's number, from its stored value where there is one (see CellNumber::of).
    std::optional<double> number(qsizetype row, int column) const {
        return CellNumber::of(*table_, stored(row), storedColumn(column));
    }
    // See TextTable::knownAscii.
    bool knownAscii(int column) const {
        return stream_ ? bool(stream_->columns().knownAscii[std::size_t(column)])
                       : table_->knownAscii(storedColumn(column));
    }

private:
    qsizetype stored(qsizetype row) const { return order_ ? (*order_)[std::size_t(row)] : row; }
    int storedColumn(int column) const {
        return columns_ ? (*columns_)[std::size_t(column)] : column;
    }

    const QStringList* header_;
    const TextTable* table_;
    const std::vector<JetType>* types_;
    const std::vector<qsizetype>* order_;
    const std::vector<int>* columns_ = nullptr;
    const RowStream* stream_ = nullptr;
};

}  // namespace kestrix
