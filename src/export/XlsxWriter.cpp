#include "export/XlsxWriter.h"

#include <QDateTime>
#include <QIODevice>
#include <QThread>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/CellNumber.h"
#include "export/CellValues.h"
#include "export/SheetXml.h"
#include "export/WorkbookParts.h"
#include "export/ZipStream.h"

namespace kestrix {

namespace {

using namespace WorkbookParts;

constexpr double kSecondsPerDay = 86400.0;
// Rows read for a column's width, and the widths allowed, in characters.
constexpr qsizetype kWidthRows = 100;
constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 60;
constexpr double kDateWidth = 20;
// The sheet goes to the compressor in pieces of about this size.
constexpr std::size_t kChunkBytes = std::size_t(1) << 19;
// Threads deflating the sheet; more bring little once formatting is the slower half.
constexpr int kMostThreads = 8;
// Most bytes of the sheet's XML: for each row and each cell its markup, for each byte of text
// its escape (_x001F_), and the parts around the rows.
constexpr double kRowMarkup = 32;
constexpr double kCellMarkup = 160;
constexpr double kMostPerByte = 7;
constexpr double kFrame = 65536;
// Deflate may grow what it cannot pack, by far less than this.
constexpr double kMostGrowth = 1.01;

// Real: a Double, whose stored double is the cell's number; Single: a Single, whose stored
// float is; Number: the other numeric types, whose text is the exact number (whole numbers,
// Currency, Decimal); Whole: a Large Number, a number only where a double holds it exactly.
enum class Kind { Text, Real, Single, Number, Whole, Boolean, Date };

Kind kindOf(JetType type) {
    if (type == JetType::LargeNumber) {
        return Kind::Whole;
    }
    if (type == JetType::Double) {
        return Kind::Real;
    }
    if (type == JetType::Single) {
        return Kind::Single;
    }
    if (CellNumber::holdsNumbers(type)) {
        return Kind::Number;
    }
    if (type == JetType::Boolean) {
        return Kind::Boolean;
    }
    return type == JetType::DateTime ? Kind::Date : Kind::Text;
}

// Whether the text is a decimal of at most 15 digits ("-12.5", "0.0001"): the double it reads
// as prints back as the same digits, so the text can stand for the number as it is, without the
// cost of reading and printing it.
bool isShortDecimal(std::string_view text) {
    std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    const auto run = [&] {
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        digits += at - first;
        return at > first;
    };
    if (!run()) {
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!run()) {
            return false;
        }
    }
    return at == text.size() && digits <= 15;
}

// Characters of UTF-8 text (continuation bytes are not counted).
qsizetype characters(std::string_view utf8) {
    return qsizetype(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Excel's day number of a moment given in seconds from 1899-12-30, or nullopt where Excel has no
// date for it. Excel counts a 29 February 1900 that never was, so its days before March 1900 are
// one less; a time alone (a day number below 1) stays a time.
std::optional<double> excelSerial(double seconds) {
    const double days = seconds / kSecondsPerDay;
    if (days >= 0 && days < 1) {
        return days;
    }
    if (days < 2 || days >= 2958466) {  // 1900-01-01 .. 9999-12-31
        return std::nullopt;
    }
    return days < 61 ? days - 1 : days;
}

double columnWidth(const ResultRows& rows, int column) {
    if (rows.type(column) == JetType::DateTime) {
        return kDateWidth;
    }
    qsizetype chars = rows.header().value(column).size() + 3;  // room for the filter button
    for (qsizetype r = 0; r < std::min(rows.rowCount(), kWidthRows); ++r) {
        chars = std::max(chars, characters(rows.cell(r, column)));
    }
    return std::clamp(double(chars) + 1, kMinWidth, kMaxWidth);
}

// One non-Null cell by its column's kind; text that holds no value of the kind is written as
// it stands, and empty text as no cell. Whether a numeric cell holds a number is the cell's
// number read from its stored value (`number`). A Double is written as that double in the
// shortest text that reads back to its very bits, a Single as its float likewise (the shown
// text has 15 digits, or 7, and may round beyond the largest double); infinity and NaN have no
// number and stay the text the grid and the CSV show. The other numbers are written from their
// text.
void writeCell(SheetXml& sheet, int column, Kind kind, std::string_view text,
               const std::optional<double>& number) {
    switch (kind) {
        case Kind::Real:
            if (number) {
                sheet.number(column, *number);
                return;
            }
            break;
        case Kind::Single:
            if (number) {
                sheet.number(column, float(*number));
                return;
            }
            break;
        case Kind::Number:
            if (!number) {
                break;
            }
            if (isShortDecimal(text)) {
                sheet.number(column, text);
                return;
            }
            // A Currency or Decimal of more digits than a double holds: the nearest double.
            sheet.number(column, *number);
            return;
        case Kind::Whole: {
            // Its digits are then the double's very value.
            const std::optional<std::int64_t> whole = CellNumber::wholeFromText(text);
            if (whole && CellNumber::exactDouble(*whole)) {
                sheet.number(column, text);
                return;
            }
            break;
        }
        case Kind::Boolean:
            if (text == "True" || text == "False") {
                sheet.boolean(column, text == "True");
                return;
            }
            break;
        case Kind::Date: {
            const std::optional<double> seconds = CellValues::dateSeconds(text);
            if (const std::optional<double> serial =
                    seconds ? excelSerial(*seconds) : std::nullopt) {
                const CellValues::DateParts parts = CellValues::datePartsOf(text);
                sheet.number(column, *serial,
                             !parts.date  ? kTimeStyle
                             : parts.time ? kDateTimeStyle
                                          : kDateStyle);
                return;
            }
            break;
        }
        case Kind::Text:
            break;
    }
    if (!text.empty()) {
        sheet.text(column, text);
    }
}

// The sheet's XML, `start` and `end` around the header and the rows, handed to the zip entry
// chunk by chunk.
bool writeSheet(ZipStream& zip, const ResultRows& rows, std::string_view start,
                std::string_view end) {
    const int cols = rows.columnCount();
    std::vector<Kind> kinds;
    for (int c = 0; c < cols; ++c) {
        kinds.push_back(kindOf(rows.type(c)));
    }
    SheetXml sheet(cols);
    sheet.append(start);
    sheet.beginRow(1);
    for (int c = 0; c < cols; ++c) {
        const std::string name = rows.header().value(c).toStdString();
        if (name.empty()) {
            sheet.blank(c, kHeaderStyle);
        } else {
            sheet.text(c, name, kHeaderStyle);
        }
    }
    sheet.endRow();
    ByteBuffer chunk;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        sheet.beginRow(r + 2);
        for (int c = 0; c < cols; ++c) {
            if (rows.isNull(r, c)) {
                continue;
            }
            const Kind kind = kinds[std::size_t(c)];
            // A Double or Single with a number needs no text of its own.
            if (kind == Kind::Real || kind == Kind::Single) {
                if (const std::optional<double> number = rows.number(r, c)) {
                    writeCell(sheet, c, kind, {}, number);
                    continue;
                }
            }
            writeCell(sheet, c, kind, rows.cell(r, c),
                      kind == Kind::Number ? rows.number(r, c) : std::nullopt);
        }
        sheet.endRow();
        if (sheet.size() >= kChunkBytes) {
            sheet.takeInto(chunk);
            if (!zip.push(chunk)) {
                return false;
            }
        }
    }
    sheet.append(end);
    sheet.takeInto(chunk);
    return zip.push(chunk);
}

}  // namespace

XlsxWriter::Survey XlsxWriter::survey(const ResultRows& rows) const {
    Survey survey;
    const QString instead = QStringLiteral(" A CSV export has no such limit.");
    if (rows.rowCount() + 1 > kMaxRows) {
        survey.refusal = QStringLiteral(
                             "the results hold %L1 rows, and with the header row that is more "
                             "than the %L2 rows an Excel worksheet can hold.")
                             .arg(rows.rowCount())
                             .arg(kMaxRows) +
                         instead;
        return survey;
    }
    const int cols = rows.columnCount();
    double bytes = kFrame + double(rows.rowCount() + 1) * (kRowMarkup + cols * kCellMarkup);
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::string_view text = rows.cell(r, c);
            bytes += double(text.size()) * kMostPerByte;
            // UTF-8 never takes fewer bytes than Excel's UTF-16 takes units.
            if (qsizetype(text.size()) <= kMaxCellChars) {
                continue;
            }
            const qsizetype units = QString::fromUtf8(text.data(), qsizetype(text.size())).size();
            if (units > kMaxCellChars) {
                survey.refusal = QStringLiteral(
                                     "row %L1, column \"%2\" holds a text of %L3 characters, "
                                     "more than the %L4 characters an Excel cell can hold.")
                                     .arg(r + 1)
                                     .arg(rows.header().value(c))
                                     .arg(units)
                                     .arg(kMaxCellChars) +
                                 instead;
                return survey;
            }
        }
    }
    for (int c = 0; c < cols; ++c) {
        bytes += double(rows.header().value(c).toUtf8().size()) * kMostPerByte;
    }
    survey.large = bytes * kMostGrowth >= double(ZipStream::kZip64Limit);
    return survey;
}

QString XlsxWriter::refusal(const ResultRows& rows) const {
    return survey(rows).refusal;
}

bool XlsxWriter::write(QIODevice* device, const ResultRows& rows) {
    error_.clear();
    if (!device || !device->isWritable()) {
        error_ = QStringLiteral("The export file is not open for writing.");
        return false;
    }
    const Survey surveyed = survey(rows);
    if (!surveyed.refusal.isEmpty()) {
        error_ = surveyed.refusal.at(0).toUpper() + surveyed.refusal.mid(1);
        return false;
    }
    const int cols = rows.columnCount();
    const std::string corner =
        cols > 0 ? SheetXml::columnName(cols - 1) + std::to_string(rows.rowCount() + 1)
                 : std::string();
    const std::string used = cols > 0 ? "A1:" + corner : "A1";
    const std::string filtered = cols > 0 ? used : std::string();
    std::vector<double> widths;
    for (int c = 0; c < cols; ++c) {
        widths.push_back(columnWidth(rows, c));
    }
    const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, kMostThreads);

    ZipStream zip(device);
    const bool written =
        zip.addEntry("[Content_Types].xml", contentTypes()) &&
        zip.addEntry("_rels/.rels", packageRelationships()) &&
        zip.addEntry("docProps/app.xml", appProperties()) &&
        zip.addEntry("docProps/core.xml", coreProperties(QDateTime::currentDateTime())) &&
        zip.addEntry("xl/workbook.xml", workbook(filtered)) &&
        zip.addEntry("xl/_rels/workbook.xml.rels", workbookRelationships()) &&
        zip.addEntry("xl/styles.xml", styles()) &&
        zip.beginEntry("xl/worksheets/sheet1.xml", surveyed.large, threads) &&
        writeSheet(zip, rows, sheetStart(used, widths), sheetEnd(filtered)) && zip.endEntry() &&
        zip.finish();
    if (!written) {
        error_ = QStringLiteral("The workbook could not be written: %1").arg(zip.errorString());
        return false;
    }
    return true;
}

}  // namespace kestrix
