/*
 * Builds a Jet 4 database in stages that must run in order. The constructor takes the first pages
 * and the system tables' layouts. Then, for one table at a time, beginTable makes it current,
 * addRow or addEncoded hand rows to the shared row writer, and endTable flushes them; finish
 * writes what depends on the finished rows. addRow converts and writes in one step, while
 * encodeRow converts without touching the writer and leaves the writing to addEncoded.
 */
#include "pack/JetWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "format/JetTextCodec.h"
#include "pack/Catalog.h"
#include "pack/FieldError.h"
#include "pack/FieldParser.h"
#include "pack/HeaderPage.h"
#include "pack/IndexPages.h"
#include "pack/TableDefinition.h"
#include "pack/UsageMap.h"

namespace kestrix::pack {

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

JetWriter::JetWriter(PageFile& file, double created) : file_(file), created_(created), rows_(file) {
    // The order of these calls fixes the page numbers. HeaderPage writes to page 0, so nothing may
    // be allocated ahead of it.
    file_.allocate(1);                       // 0: database header
    globalMapPage_ = file_.allocate(1);      // 1: free-page map of the whole file
    tables_ = Catalog::systemTables(file_);  // 2 to 5: the catalog's definitions
}

void JetWriter::beginTable(const std::string& name, const std::vector<ColumnDeclaration>& columns,
                           NullMarkers nulls) {
    nulls_ = std::move(nulls);
    // push_back may move the layouts, so current_ is taken again after it, and a pointer to an
    // earlier table's layout must not be kept.
    tables_.push_back(TableLayout::make(name, columns, false, file_.allocate(1)));
    current_ = &tables_.back();
    cells_.resize(columns.size());
}

// Whole numbers, Currency and Boolean come back as int64_t, the floating types and DateTime as
// double. `column` counts from zero and serves the error.
Cell JetWriter::parseField(const ColumnLayout& l, int column, std::string_view text) {
    auto bad = [&](const std::string& what) -> FieldError {
        return FieldError(column, quoted(text) + " is not " + what);
    };
    switch (l.column.type) {
        case JetType::Byte:
        case JetType::Integer:
        case JetType::LongInteger: {
            const auto v = FieldParser::wholeNumber(text);
            const int64_t lo = l.column.type == JetType::Byte      ? 0
                               : l.column.type == JetType::Integer ? -32768
                                                                   : INT32_MIN;
            const int64_t hi = l.column.type == JetType::Byte      ? 255
                               : l.column.type == JetType::Integer ? 32767
                                                                   : INT32_MAX;
            if (!v || *v < lo || *v > hi) {
                throw FieldError(column, quoted(text) + " is not a whole number from " +
                                             std::to_string(lo) + " to " + std::to_string(hi));
            }
            return *v;
        }
        case JetType::Single: {
            // The range is that of the value rounded to Single: below the midpoint between the
            // largest Single and the next power of two, it rounds to the largest Single.
            constexpr double kRoundsToInfinity = 0x1.ffffffp+127;
            constexpr double kLargest = std::numeric_limits<float>::max();
            const auto v = FieldParser::number(text);
            if (!v || std::fabs(*v) >= kRoundsToInfinity) {
                throw bad("a number within the range of Single");
            }
            // A value just past the largest Single, such as 0x1.fffffe8p+127, has passed the check
            // above and becomes the largest Single here.
            return std::clamp(*v, -kLargest, kLargest);
        }
        case JetType::Double: {
            const auto v = FieldParser::number(text);
            if (!v) {
                throw bad("a number");
            }
            // 9007199254740993 parses as a number but would be stored as 9007199254740992, so it
            // is refused with that value in the message.
            if (const auto rounded = FieldParser::roundedWholeNumber(text)) {
                // The largest Double has 309 digits before the point, so 400 characters hold it
                // with its sign.
                char shown[400];
                std::snprintf(shown, sizeof shown, "%.0f", *rounded);
                throw bad("a number that a Double holds exactly (it would become " +
                          std::string(shown) + ")");
            }
            return *v;
        }
        case JetType::Currency: {
            const auto v = FieldParser::currency(text);
            if (!v) {
                throw bad("a Currency amount (at most 4 decimal places)");
            }
            return *v;
        }
        case JetType::Boolean: {
            const auto v = FieldParser::boolean(text);
            if (!v) {
                throw bad("a Boolean (True, False, 1, 0 or -1)");
            }
            return int64_t(*v ? 1 : 0);
        }
        case JetType::DateTime: {
            const auto v = FieldParser::dateTime(text);
            if (!v) {
                throw bad("an ISO 8601 date, date and time, or time from year 100 to 9999");
            }
            return *v;
        }
        // The limit counts UTF-16 units: 200 letters of two bytes each take 400 bytes but pass.
        case JetType::Text:
            // No text of up to 255 bytes has more than 255 characters.
            if (text.size() > 255 && JetTextCodec::utf16Length(text) > 255) {
                throw FieldError(column, "text of " +
                                             std::to_string(JetTextCodec::utf16Length(text)) +
                                             " characters is longer than Text's 255");
            }
            return text;
        default:
            return text;
    }
}

void JetWriter::addRow(const CsvRecord& record) {
    // Needs a table that is begun and not ended, and a record with at least as many fields as the
    // table has columns.
    TableLayout& t = *current_;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const std::string& f = record.fields[i];
        cells_[i] =
            nulls_.isNull(f, record.quoted[i]) ? Cell{} : parseField(t.columns[i], int(i), f);
    }
    rows_.write(t, cells_);
}

void JetWriter::encodeRow(const TableLayout& t, const NullMarkers& nulls, uint32_t longValueLimit,
                          const CsvFields& record, std::vector<Cell>& cells, EncodedRows& rows) {
    cells.resize(t.columns.size());
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const std::string_view f = record.fields[i];
        cells[i] = nulls.isNull(f, record.quoted[i]) ? Cell{} : parseField(t.columns[i], int(i), f);
    }
    // The encoder returns its refusal; it is thrown here so that a caller meets it the same way as
    // one from parseField.
    if (auto refused = RowWriter::encode(t, cells, longValueLimit, rows)) {
        throw *refused;
    }
}

void JetWriter::addEncoded(EncodedRows& rows) {
    rows_.writeEncoded(*current_, rows);
}

void JetWriter::endTable() {
    rows_.flush();
    current_ = nullptr;
}

void JetWriter::finish() {
    // The catalog rows describe the tables, so they wait until the last one is complete. They go
    // through the same row writer and need a flush of their own.
    Catalog::writeObjects(tables_, rows_, created_);
    rows_.flush();
    for (TableLayout& t : tables_) {
        // This sorts the entries and records page numbers in index.pages, so it must follow the
        // last row and come before the definitions are written.
        for (RealIndex& index : t.realIndexes) {
            IndexPages::write(file_, t.tdefPage, index);
        }
    }
    TableDefinition::writeAll(file_, tables_);
    HeaderPage::write(file_, created_);
    UsageMap::writeGlobal(file_, globalMapPage_);
}

}  // namespace kestrix::pack
