/*
 * Puts catalogs, rows and errors into a tagged byte stream and takes them out again. The stream
 * does not describe its fields, so a writer and its reader must agree on their order and width,
 * and a change to one needs the same change in the other. A sent error is thrown by readCatalog()
 * but returned by readRows(), whose caller can still ask for another table.
 */
#include "db/ReaderMessages.h"

#include "db/MessageSink.h"
#include "db/MessageSource.h"

namespace kestrix::ReaderMessages {

DbError damaged(const std::string& path) {
    return DbError("The file is damaged or is not an Access database: \"" + path + "\".");
}

void writeCatalog(MessageSink& sink, const std::vector<JetTableInfo>& tables) {
    sink.byte(kCatalog);
    sink.u32(std::uint32_t(tables.size()));
    for (const JetTableInfo& table : tables) {
        sink.bytes(table.name);
        sink.i64(table.rowCount);
        sink.u32(std::uint32_t(table.columns.size()));
        for (const JetColumn& column : table.columns) {
            sink.bytes(column.name);
            sink.u32(std::uint32_t(column.type));
            sink.u32(std::uint32_t(column.scale));
        }
    }
    sink.byte(kEnd);
}

void writeRows(MessageSink& sink, JetRowSource& file, std::size_t index) {
    sink.byte(kRows);
    // A row carries no cell count: readRows() is told the number of columns and takes that many
    // cells. If reading fails after some rows, an error message can follow the last whole row,
    // because the other side expects a tag there.
    file.readRows(index, [&sink](const std::vector<JetCell>& cells) {
        sink.byte(kRow);
        for (const JetCell& cell : cells) {
            sink.byte(std::uint8_t(cell.kind));
            switch (cell.kind) {
                case JetCell::Kind::Null:
                    break;
                case JetCell::Kind::Integer:
                    sink.i64(cell.integer);
                    break;
                case JetCell::Kind::Real:
                    sink.f64(cell.real);
                    break;
                case JetCell::Kind::Text:
                case JetCell::Kind::Blob:
                    sink.bytes(cell.bytes);
                    break;
            }
        }
    });
    sink.byte(kEnd);
}

void writeError(MessageSink& sink, const std::string& message) {
    sink.byte(kError);
    sink.bytes(message);
}

std::vector<JetTableInfo> readCatalog(MessageSource& source, const std::string& path) {
    const std::uint8_t tag = source.byte();
    if (tag == kError) {
        std::string message;
        source.bytes(message);
        throw DbError(message);
    }
    if (tag != kCatalog) {
        throw damaged(path);
    }
    std::vector<JetTableInfo> tables(source.scalar<std::uint32_t>());
    for (JetTableInfo& table : tables) {
        source.bytes(table.name);
        table.rowCount = source.scalar<std::int64_t>();
        table.columns.resize(source.scalar<std::uint32_t>());
        for (JetColumn& column : table.columns) {
            source.bytes(column.name);
            column.type = JetType(source.scalar<std::uint32_t>());
            column.scale = int(source.scalar<std::uint32_t>());
        }
    }
    // A missing end mark shows that the two sides fell out of step somewhere in the catalog.
    if (source.byte() != kEnd) {
        throw damaged(path);
    }
    return tables;
}

std::optional<std::string> readRows(MessageSource& source, const std::string& path,
                                    std::size_t columns, const JetRowSource::RowHandler& handler) {
    std::uint8_t tag = source.byte();
    if (tag == kRows) {
        std::vector<JetCell> cells(columns);
        // One string for each column, reused from row to row, so that reading a later column does
        // not overwrite an earlier one's bytes before the handler has run.
        std::vector<std::string> bytes(columns);
        // Any tag but kRow ends the loop and stays in `tag` for the checks below. An error may
        // thus come after rows that the handler has already been given.
        while ((tag = source.byte()) == kRow) {
            for (std::size_t c = 0; c < columns; ++c) {
                JetCell& cell = cells[c];
                // Clears what the previous row left; a Null cell gets nothing further.
                cell = JetCell{};
                const auto kind = JetCell::Kind(source.byte());
                switch (kind) {
                    case JetCell::Kind::Null:
                        break;
                    case JetCell::Kind::Integer:
                        cell.kind = kind;
                        cell.integer = source.scalar<std::int64_t>();
                        break;
                    case JetCell::Kind::Real:
                        cell.kind = kind;
                        cell.real = source.scalar<double>();
                        break;
                    case JetCell::Kind::Text:
                    case JetCell::Kind::Blob:
                        cell.kind = kind;
                        source.bytes(bytes[c]);
                        cell.bytes = bytes[c];
                        break;
                    default:
                        throw damaged(path);
                }
            }
            // The same vector is filled again for the next row, so the handler must take what it
            // needs before it returns.
            handler(cells);
        }
    }
    if (tag == kError) {
        std::string message;
        source.bytes(message);
        return message;
    }
    if (tag != kEnd) {
        throw damaged(path);
    }
    return std::nullopt;
}

}  // namespace kestrix::ReaderMessages
