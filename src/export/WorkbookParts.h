#pragma once

#include <QDateTime>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The fixed parts of a one-sheet workbook package, and the sheet's text around its rows.
namespace WorkbookParts {

// The cell styles of styles.xml, by index.
enum Style {
    kPlainStyle = 0,
    kHeaderStyle = 1,
    kDateStyle = 2,
    kTimeStyle = 3,
    kDateTimeStyle = 4
};

inline constexpr const char* kSheetName = "Results";

std::string contentTypes();
std::string packageRelationships();
std::string appProperties();
std::string coreProperties(const QDateTime& made);
// `filtered` is the autofilter's range ("A1:J6"), empty for none.
std::string workbook(std::string_view filtered);
std::string workbookRelationships();
std::string styles();

// Up to <sheetData>: the used range, the frozen header row and the widths of the columns in
// characters.
std::string sheetStart(std::string_view dimension, const std::vector<double>& widths);
// From </sheetData> on.
std::string sheetEnd(std::string_view filtered);

}  // namespace WorkbookParts

}  // namespace kestrix
