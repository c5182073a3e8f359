/*
 * Builds the XML texts of a one-sheet Excel package as plain strings, keeping no state between
 * calls. The package parts begin with the declaration that part() puts in front, and those with a
 * SpreadsheetML root go through spreadsheetPart(). The sheet comes in two halves: sheetStart()
 * stops inside an open sheetData element, XlsxWriter streams the rows, and sheetEnd() closes what
 * was left open. Part names, relationship ids, style indexes and the filter range recur in several
 * of these strings and in the writer's zip entry names, so a change to one has to be carried to
 * its partners.
 */
#include "export/WorkbookParts.h"

#include <charconv>
#include <cmath>

namespace kestrix::WorkbookParts {

namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// An XML declaration is legal only at the very start of a document, so it goes in before anything
// else. `body` is taken as finished XML and is not escaped.
std::string part(std::string_view body) {
    std::string out(kXmlDeclaration);
    out += body;
    return out;
}

// A part whose root element is of SpreadsheetML, with the relationships' prefix; the root's
// start tag is left open.
std::string spreadsheetPart(std::string_view root) {
    // The body is just the opening bracket, so the root's name and namespaces can be appended
    // behind the declaration. The result ends after the last attribute, which is why each caller's
    // next piece starts with the closing bracket.
    std::string out = part("<");
    out += root;
    out += " xmlns=\"";
    out += kMainNamespace;
    out += "\" xmlns:r=\"";
    out += kRelationshipsNamespace;
    out += '"';
    return out;
}

// "A1:J6" as the absolute reference "$A$1:$J$6".
std::string absolute(std::string_view range) {
    // For "A1:J6" the signs go before A, 1, J and 6; in "AB12" the B and the 2 get none, giving
    // "$AB$12".
    std::string out;
    bool inDigits = false;
    for (std::size_t i = 0; i < range.size(); ++i) {
        const char c = range[i];
        const bool digit = c >= '0' && c <= '9';
        // A column starts at the front of the text or right after the colon. The digit test leaves
        // a reference that starts with its row to the next check, which would otherwise add a
        // second sign.
        if ((i == 0 || range[i - 1] == ':') && !digit) {
            out += '$';
        }
        // Only the first digit of a run marks the row; the later ones find inDigits already set.
        if (digit && !inDigits) {
            out += '$';
        }
        // The colon clears this again, so the row of the second corner gets its own sign.
        inDigits = digit;
        out += c;
    }
    return out;
}

// Excel's stored width of a column that shows `characters` digits of the default font (Calibri
// 11: 7 pixels a digit and 5 of padding), in 1/256ths as Excel keeps it.
std::string storedWidth(double characters) {
    // For 8 characters: (8 * 7 + 5) / 7 is 8.714..., times 256 is 2230.857..., cut to 2230, and
    // 2230 / 256 gives 8.7109375.
    const double width = std::floor((characters * 7 + 5) / 7 * 256) / 256;
    char text[32];
    // to_chars writes a point whatever the locale, as XML needs, and adds no terminating zero, so
    // the string is built from the end pointer. The shortest form of a double takes at most 24
    // characters and fits the buffer.
    return std::string(text, std::to_chars(text, text + sizeof text, width).ptr);
}

}  // namespace

// The relationship parts are covered by the default for their extension, while each other part
// needs an Override, or it would count as plain application/xml. The names start with a slash here
// and without one in the zip entries, but must otherwise match them.
std::string contentTypes() {
    return part(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>");
}

// A reader starts here and follows the officeDocument relationship to the workbook. The targets
// are relative to the package root and must name entries the writer adds.
std::string packageRelationships() {
    return part(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
        "</Relationships>");
}

// The count of one worksheet and its title are fixed text. The title repeats the value of
// kSheetName, so the two change together.
std::string appProperties() {
    return part(
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "docPropsVTypes\"><Application>Kestrix</Application><DocSecurity>0</DocSecurity>"
        "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
        "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4>"
        "</vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"1\" "
        "baseType=\"lpstr\"><vt:lpstr>Results</vt:lpstr></vt:vector></TitlesOfParts>"
        "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
        "<HyperlinksChanged>false</HyperlinksChanged></Properties>");
}

std::string coreProperties(const QDateTime& made) {
    // The Z in the format is literal text, not a conversion, so the moment has to be turned into
    // UTC first: 14:00 at two hours ahead of UTC is written as 12:00:00Z.
    const std::string when =
        made.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
    // The workbook is new, so creation and modification carry the same moment.
    return part(
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
        "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:creator>Kestrix</dc:creator>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
        when + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when +
        "</dcterms:modified></cp:coreProperties>");
}

// The sheet's rId1 is resolved by workbookRelationships(), not by the package's own rId1, which
// names the workbook; ids count only within their own relationships part.
std::string workbook(std::string_view filtered) {
    std::string out = spreadsheetPart("workbook");
    out += "><bookViews><workbookView/></bookViews><sheets><sheet name=\"";
    out += kSheetName;
    out += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    // Excel keeps an autofilter's range as this hidden name of the sheet.
    if (!filtered.empty()) {
        // localSheetId is the sheet's position counted from 0, unlike sheetId above, which is 1
        // for the same sheet.
        out +=
            "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
            "hidden=\"1\">";
        // Gives "Results!$A$1:$J$6" for "A1:J6". The name stands without apostrophes, which a
        // sheet name with a space would need.
        out += kSheetName;
        out += '!' + absolute(filtered) + "</definedName></definedNames>";
    }
    return out + "</workbook>";
}

// These targets are relative to the xl folder, where the workbook lies, so they carry no xl
// prefix.
std::string workbookRelationships() {
    return part(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>");
}

// A cell refers to its format by position in cellXfs, so entries may be added only at the end,
// together with a new Style value. Index 1 takes the bold font, and 2 to 4 take the number formats
// 164 to 166; ids below 164 belong to built-in formats. The count attributes are written by hand
// and have to follow the lists. Excel keeps the first two fills for none and gray125, so a fill of
// one's own would come third.
std::string styles() {
    std::string out = spreadsheetPart("styleSheet");
    // The cell formats in the order of Style.
    out +=
        "><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"hh:mm:ss\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "</font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
        "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
        "<patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border>"
        "<left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs><cellXfs count=\"5\">"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyFont=\"1\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
        "builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/>"
        "</styleSheet>";
    return out;
}

// The pane freezes row 1 and starts the scrolling part at A2, which relies on the writer putting
// the header in row 1 and the data from row 2 on.
std::string sheetStart(std::string_view dimension, const std::vector<double>& widths) {
    std::string out = spreadsheetPart("worksheet");
    out += "><dimension ref=\"";
    out += dimension;
    out +=
        "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
        "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
        "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView>"
        "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    // The schema wants at least one col inside cols, so without columns the element is left out
    // altogether.
    if (!widths.empty()) {
        out += "<cols>";
        for (std::size_t c = 0; c < widths.size(); ++c) {
            // Columns count from 1 in the file: widths[0] becomes min 1 and max 1. Each column
            // gets its own element, even beside one of equal width.
            const std::string n = std::to_string(c + 1);
            out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + storedWidth(widths[c]) +
                   "\" customWidth=\"1\"/>";
        }
        out += "</cols>";
    }
    // sheetData stays open for the rows; the text is well-formed XML only once sheetEnd() has been
    // appended.
    return out + "<sheetData>";
}

// Pass the same range as to workbook(), since the hidden filter name there and the autoFilter here
// describe one filter.
std::string sheetEnd(std::string_view filtered) {
    std::string out = "</sheetData>";
    // The schema fixes the order of a worksheet's children: autoFilter comes after sheetData and
    // before pageMargins.
    if (!filtered.empty()) {
        out += "<autoFilter ref=\"";
        out += filtered;
        out += "\"/>";
    }
    return out +
           "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></worksheet>";
}

}  // namespace kestrix::WorkbookParts
