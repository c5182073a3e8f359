/*
 * Turns a command line into one identifier search over several project files and writes the joined
 * result. parseAcross checks the arguments and fills an AcrossCommandLine, throwing UsageError at
 * the first mistake; runAcrossCommand then collects the files, searches them and picks the long
 * table, the wide table or the heat map. The ProgressLine it creates must live through both search
 * and write, because the hooks for Ctrl+C and progress come from it. Failures of single files go
 * to standard error and change the exit status only when no file answers. wantsAcross decides
 * beforehand whether a command line belongs here.
 */
#include "AcrossCommand.h"

#include <unistd.h>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "CommandOutput.h"
#include "ProgressLine.h"
#include "SearchCommand.h"
#include "UsageError.h"
#include "across/AcrossSearch.h"
#include "across/AcrossTables.h"
#include "across/HeatMap.h"
#include "across/NameMatch.h"
#include "across/ProjectFiles.h"
#include "export/CsvWriter.h"
#include "export/XlsxWriter.h"
#include "project/FittingText.h"
#include "project/IdentifierList.h"

namespace kestrix {

namespace {

// The option objects registered in the constructor are the ones callers later pass to isSet and
// values. A new option therefore needs both a member and a place in addOptions: Qt warns about an
// option that was never added and reports it as unset.
struct AcrossParser {
    QCommandLineParser parser;
    QCommandLineOption across{"across",
                              "Search every project named: the DATABASE files and the "
                              ".mdb and .accdb files under each FOLDER."};
    QCommandLineOption match{{"m", "match"},
                             "The identifier column COLUMN holds VALUE (repeatable; every "
                             "--match and --match-file names one column).",
                             "COLUMN=VALUE"};
    QCommandLineOption matchFile{"match-file",
                                 "COLUMN holds one of the identifiers listed in FILE (one a line, "
                                 "or separated by tabs, commas or semicolons; a first line naming "
                                 "COLUMN is a header; repeatable).",
                                 "COLUMN=FILE"};
    QCommandLineOption where{{"w", "where"},
                             "A criterion \"STAT OP CUTOFF\" or \"ABS(STAT) OP CUTOFF\" on a "
                             "statistic of every project (repeatable).",
                             "CRITERION"};
    QCommandLineOption klass{{"c", "class"},
                             "Only the rows of class ID; several: the rows of any of them "
                             "(repeatable).",
                             "ID"};
    QCommandLineOption fields{{"f", "fields"},
                              "The columns after Database and Project (default: every column of "
                              "Results that every answering project has).",
                              "COL[,COL...]"};
    QCommandLineOption wide{"wide",
                            "Write the wide form: a row an identifier, a column a project, each "
                            "cell STAT of the project's row for it (of several rows the one of "
                            "the largest absolute STAT), then a column a project with the count "
                            "of its rows.",
                            "STAT"};
    QCommandLineOption plot{"plot",
                            "With --wide: write the heat map of the wide form to -o "
                            "FIGURE (.png, .svg or .pdf) instead of its table.",
                            "heatmap"};
    QCommandLineOption plotDpi{"plot-dpi", "The resolution of a PNG figure (default 150).", "DPI"};
    QCommandLineOption output{{"o", "output"}, "Write to FILE.", "FILE"};
    QCommandLineOption encoding{"encoding", "ansi (Windows-1252, the default) or utf-8.", "ENC"};
    QCommandLineOption format{"format",
                              "csv (the default) or xlsx, an Excel workbook; -o FILE.xlsx writes "
                              "a workbook too.",
                              "FORMAT"};
    QCommandLineOption verbose{"verbose", "Also print what a file's message leaves out."};
    QCommandLineOption quiet{{"q", "quiet"}, "Show no progress line."};
    // An ordinary option that parseAcross tests itself, before it asks for any DATABASE, so
    // --across --help works alone.
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};

    AcrossParser() {
        parser.setApplicationDescription(
            "Runs one identifier search on every project named and writes the rows of them "
            "all, each after its Database and Project, as CSV or as an Excel workbook; or, with "
            "--wide, one statistic a project and identifier. A file that cannot answer is named "
            "on standard error and the others answer.\n\nExit status: 0 rows written, 1 no "
            "records found in the projects that answered, 2 usage error, 3 no project could "
            "answer or the output could not be written, 130 stopped with Ctrl+C.");
        // Letters after a single dash are short options run together, and one that takes a value
        // takes the rest: -oout.csv is -o out.csv.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser.addOptions({across, match, matchFile, where, klass, fields, wide, plot, plotDpi,
                           output, encoding, format, verbose, quiet, help});
        parser.addPositionalArgument("DATABASE-OR-FOLDER", "Project files and folders of them.",
                                     "DATABASE-OR-FOLDER...");
    }
};

// Reads an option that may be given once. It returns an empty string only when the option is
// absent, since a repeated option or an empty value throws; callers can thus use isEmpty() to mean
// "not given".
QString single(const QCommandLineParser& parser, const QCommandLineOption& option,
               const char* name) {
    const QStringList values = parser.values(option);
    if (values.size() > 1) {
        throw UsageError(QStringLiteral("--%1 is given twice.").arg(QLatin1String(name)));
    }
    if (parser.isSet(option) && values.value(0).isEmpty()) {
        throw UsageError(QStringLiteral("--%1 needs a value.").arg(QLatin1String(name)));
    }
    return values.value(0);
}

// What parseAcross read, with the defaults that hold for options not given. When help is true the
// other members are still at these defaults, so it has to be looked at first.
struct AcrossCommandLine {
    QStringList inputs;
    AcrossRequest request;
    QString output;
    ExportFormat format = ExportFormat::Csv;
    CsvWriter::Choice encoding = CsvWriter::Choice::Ansi;
    bool heatMap = false;
    int dpi = 150;
    bool verbose = false;
    bool quiet = false;
    bool help = false;
};

// The identifier column of a COLUMN=... argument; every one must name the same.
QString columnOf(AcrossRequest& request, const QString& option, const QString& text,
                 const char* shape) {
    // indexOf gives -1 without an equals sign and 0 when nothing stands before it; both are
    // refused. An empty value, as in ID=, passes here.
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0) {
        throw UsageError(
            QStringLiteral("%1 \"%2\": expected %3.").arg(option, text, QLatin1String(shape)));
    }
    const QString column = text.left(eq);
    // The first argument sets the column and its spelling for the whole request. Later ones may
    // spell it differently as long as nameKey gives the same key.
    if (request.identifierColumn.isEmpty()) {
        request.identifierColumn = column;
    } else if (nameKey(request.identifierColumn) != nameKey(column)) {
        throw UsageError(QStringLiteral("%1 \"%2\": a search matches on one column, and \"%3\" "
                                        "was given first.")
                             .arg(option, text, request.identifierColumn));
    }
    return column;
}

// Later checks build on earlier ones: the resolution needs heatMap decided, and the encoding needs
// the final format. Keep that order when adding options.
AcrossCommandLine parseAcross(const QStringList& arguments) {
    AcrossParser p;
    QCommandLineParser& parser = p.parser;
    // parse() hands an error back, where process() would print it and exit, so the caller keeps
    // control of the wording and the exit status.
    if (!parser.parse(arguments)) {
        throw UsageError(parser.errorText());
    }
    AcrossCommandLine line;
    // Help wins over every check below, but not over an option the parser does not know, which has
    // already thrown.
    if (parser.isSet(p.help)) {
        line.help = true;
        return line;
    }
    line.verbose = parser.isSet(p.verbose);
    line.quiet = parser.isSet(p.quiet);
    line.inputs = parser.positionalArguments();
    if (line.inputs.isEmpty()) {
        throw UsageError(QStringLiteral("Missing the DATABASE-OR-FOLDER arguments."));
    }
    AcrossRequest& request = line.request;
    QString listText;
    // Values typed here and identifiers read from files are gathered in one text, so that a single
    // identifiersOf call below makes the request's list from both.
    for (const QString& text : parser.values(p.match)) {
        columnOf(request, QStringLiteral("--match"), text, "COLUMN=VALUE");
        // Only the first equals sign separates: ID=a=b looks for a=b in the column ID. The value
        // becomes a quoted line with its own quotes doubled, so 5"x is added as "5""x".
        QString value = text.mid(text.indexOf(u'=') + 1);
        value.replace(u'"', QStringLiteral("\"\""));
        listText += u'"' + value + QStringLiteral("\"\n");
    }
    for (const QString& text : parser.values(p.matchFile)) {
        columnOf(request, QStringLiteral("--match-file"), text, "COLUMN=FILE");
        // The column was settled by the call above, so identifiersOf below can be told which name
        // to expect in this file's header.
        const IdentifierFile file = readIdentifierFile(text.mid(text.indexOf(u'=') + 1));
        if (!file.error.isEmpty()) {
            throw UsageError(QStringLiteral("--match-file \"%1\": %2").arg(text, file.error));
        }
        // Each file's header goes on its own.
        for (const QString& identifier : identifiersOf(file.text, request.identifierColumn)) {
            QString quoted = identifier;
            quoted.replace(u'"', QStringLiteral("\"\""));
            listText += u'"' + quoted + QStringLiteral("\"\n");
        }
    }
    if (request.identifierColumn.isEmpty()) {
        throw UsageError(QStringLiteral(
            "A search across projects needs identifiers: --match COLUMN=VALUE or --match-file "
            "COLUMN=FILE."));
    }
    // No column name is passed this time: headers were dealt with file by file, and the gathered
    // text has none of its own.
    request.identifiers = identifiersOf(listText, QString());
    if (request.identifiers.isEmpty()) {
        throw UsageError(QStringLiteral("The identifier list holds no identifiers."));
    }
    for (const QString& text : parser.values(p.where)) {
        const AcrossCriterionRead read = readAcrossCriterion(text);
        if (!read.error.isEmpty()) {
            throw UsageError(QStringLiteral("--where ") + read.error);
        }
        request.criteria << read.criterion;
    }
    request.classes = parser.values(p.klass);
    if (parser.isSet(p.fields)) {
        // Blank pieces are dropped and the rest trimmed, so "A, ,B" asks for A and B. A list of
        // commas alone leaves nothing and is refused below, because an empty field list stands for
        // the default columns.
        for (const QString& piece : single(parser, p.fields, "fields").split(u',')) {
            if (!piece.trimmed().isEmpty()) {
                request.fields << piece.trimmed();
            }
        }
        if (request.fields.isEmpty()) {
            throw UsageError(QStringLiteral("You must select at least one field."));
        }
    }
    // From here on an empty statistic means the long form, as single() lets a given --wide through
    // only with a value.
    request.statistic = single(parser, p.wide, "wide");
    line.output = single(parser, p.output, "output");
    // A figure can go neither to standard output nor be drawn from the long form, so both -o and
    // --wide must have been read before this block.
    if (parser.isSet(p.plot)) {
        if (single(parser, p.plot, "plot").toLower() != u"heatmap") {
            throw UsageError(QStringLiteral("--plot \"%1\" is not known across projects: use "
                                            "heatmap.")
                                 .arg(parser.value(p.plot)));
        }
        if (request.statistic.isEmpty()) {
            throw UsageError(QStringLiteral("--plot heatmap needs --wide STAT."));
        }
        if (line.output.isEmpty()) {
            throw UsageError(
                QStringLiteral("--plot heatmap needs -o FIGURE (.png, .svg or .pdf)."));
        }
        line.heatMap = true;
    }
    // toInt gives 0 and clears ok on text that is no number. Both bounds are allowed, and a
    // resolution without a heat map is an error rather than ignored.
    if (parser.isSet(p.plotDpi)) {
        bool ok = false;
        line.dpi = single(parser, p.plotDpi, "plot-dpi").toInt(&ok);
        if (!ok || line.dpi < 36 || line.dpi > 1200 || !line.heatMap) {
            throw UsageError(QStringLiteral("--plot-dpi takes 36 to 1200, with --plot heatmap."));
        }
    }
    // The file name proposes the format and --format overrules it: -o out.xlsx with --format csv
    // writes CSV text into out.xlsx.
    line.format = exportFormatFor(line.output);
    if (parser.isSet(p.format)) {
        const QString format = single(parser, p.format, "format").toLower();
        if (format != u"csv" && format != u"xlsx") {
            throw UsageError(QStringLiteral("--format \"%1\" is not known: use csv or xlsx.")
                                 .arg(parser.value(p.format)));
        }
        line.format = format == u"xlsx" ? ExportFormat::Workbook : ExportFormat::Csv;
    }
    if (parser.isSet(p.encoding)) {
        // For ansi nothing is assigned, as it is already the default of AcrossCommandLine.
        const QString enc = single(parser, p.encoding, "encoding").toLower();
        if (enc == u"utf-8" || enc == u"utf8") {
            line.encoding = CsvWriter::Choice::Utf8;
        } else if (enc != u"ansi") {
            throw UsageError(QStringLiteral("--encoding \"%1\" is not known: use ansi or utf-8.")
                                 .arg(parser.value(p.encoding)));
        }
        // Tests the format finally chosen, not the file name: -o out.xlsx --encoding utf-8 is
        // refused, while adding --format csv makes it valid.
        if (line.format == ExportFormat::Workbook) {
            throw UsageError(
                QStringLiteral("--encoding is for CSV; a workbook holds every character."));
        }
    }
    // isSet is asked rather than the values, because format and encoding always hold something, if
    // only their defaults.
    if (line.heatMap && (parser.isSet(p.format) || parser.isSet(p.encoding))) {
        throw UsageError(
            QStringLiteral("--plot heatmap writes a figure and takes no --format or "
                           "--encoding."));
    }
    return line;
}

// Writes `table` to the -o file or standard output, as the export writes a result.
int writeTable(const AcrossCommandLine& line, const AcrossTable& table,
               const QStringList& databases) {
    // Both writers are made and one is used through the reference. The CSV writer keeps its own
    // name because its encoding is asked for after the write.
    CsvWriter csv(line.encoding);
    XlsxWriter workbook;
    // The cast gives both branches a common type; CsvWriter and XlsxWriter alone would not convert
    // to each other.
    ExportWriter& writer =
        line.format == ExportFormat::Csv ? static_cast<ExportWriter&>(csv) : workbook;
    // Every collected database is named to the writer before anything is written, including those
    // that could not answer.
    for (const QString& database : databases) {
        writer.protectFile(database);
    }
    // These hooks are empty unless a ProgressLine is current, so they must be fetched before
    // writeRows releases it for standard output.
    writer.setWriteHooks(ProgressLine::writeHooks());
    const ResultRows rows = table.resultRows();
    const int status = writeRows(writer, rows, line.format, line.output);
    // The note tells of an encoding actually used, so it waits for a successful write and does not
    // concern a workbook.
    if (status == kExitRowsWritten && line.format == ExportFormat::Csv) {
        noteEncoding(csv);
    }
    return status;
}

}  // namespace

QString acrossHelpText() {
    AcrossParser p;
    QString text = p.parser.helpText();
    // Qt's help starts like "Usage: PROGRAM [options]": here the text from index 7 up to "
    // [options]" is replaced by the command as a user types it.
    const qsizetype from = text.indexOf(u' ') + 1;
    const qsizetype to = text.indexOf(QStringLiteral(" [options]"));
    // A missing space makes from 0 and a missing " [options]" makes to -1; in either case Qt's
    // text stays as it is.
    if (from > 0 && to > from) {
        text.replace(from, to - from, QStringLiteral("kestrix-search --across"));
    }
    return text;
}

bool wantsAcross(const QStringList& arguments) {
    // Looked for before parsing, so that a mistake elsewhere on such a command line is reported by
    // runAcrossCommand and not by the one-database search.
    if (arguments.contains(QStringLiteral("--across"))) {
        return true;
    }
    AcrossParser p;
    // Options that only the one-database search knows fail to parse here, which leaves the command
    // line to that search.
    if (!p.parser.parse(arguments)) {
        return false;
    }
    // Without identifiers it is no search across projects: the one-database search says what
    // is wrong.
    if (!p.parser.isSet(p.match) && !p.parser.isSet(p.matchFile)) {
        return false;
    }
    const QStringList positional = p.parser.positionalArguments();
    // With identifiers given, a.mdb b.mdb is a search across projects and so is one folder, but
    // a.mdb alone is not. A single path that does not exist is no folder either and gives false.
    return positional.size() > 1 || (positional.size() == 1 && QFileInfo(positional.at(0)).isDir());
}

int runAcrossCommand(const QStringList& arguments) {
    AcrossCommandLine line;
    try {
        line = parseAcross(arguments);
    } catch (const UsageError& e) {
        printError(e.message() + QStringLiteral("\nTry 'kestrix-search --across --help'."));
        return kExitUsage;
    }
    if (line.help) {
        print(stdout, acrossHelpText());
        return kExitRowsWritten;
    }
    // Runs before the ProgressLine takes over SIGINT, so Ctrl+C during this step still has its
    // previous effect.
    const QStringList databases = collectProjectFiles(line.inputs);
    if (databases.isEmpty()) {
        printError(QStringLiteral("No .mdb or .accdb file was found in %1.")
                       .arg(quotedNames(line.inputs)));
        return kExitDatabase;
    }
    // One search in this process: nothing to answer again.
    keepAnswers(false);
    // Must stay a named object until the function returns: its destructor gives SIGINT back and
    // leaves hooks() with nothing to offer. With --quiet only the text is off; Ctrl+C is still
    // caught.
    const ProgressLine progress(!line.quiet);
    const AcrossOutcome outcome = searchAcross(databases, line.request, ProgressLine::hooks());
    // The flag is checked as well, for a Ctrl+C that came too late for the search to notice. This
    // goes before the failures, so a stopped run prints only that it was stopped.
    if (outcome.cancelled || ProgressLine::interrupted()) {
        printError(RunCancelled().message());
        return ProgressLine::kExitInterrupted;
    }
    // Reported without touching the exit status: if one file of three fails and the others have
    // rows, the command still returns 0.
    for (const ProjectFailure& failure : outcome.failures) {
        printError(failure.message);
        if (line.verbose && !failure.details.isEmpty()) {
            print(stderr, failure.details + u'\n');
        }
    }
    // No answer at all is a failure; answers without rows are a result with its own status, which
    // is why the row count is tested separately below.
    if (outcome.answers.empty()) {
        printError(QStringLiteral("None of the %1 files could answer.").arg(databases.size()));
        return kExitDatabase;
    }
    // As --match-file tells what a file did not match, within the bounds of a line.
    const QStringList nowhere = identifiersHeldNowhere(outcome, line.request);
    // Told even when no row was found, as the test for that comes after it. The noun follows the
    // number listed and the verb the number missing: "1 of 5 identifiers is", "2 of 5 identifiers
    // are".
    if (!nowhere.isEmpty()) {
        const qsizetype listed = line.request.identifiers.size();
        QString notice =
            fittingText(
                QStringLiteral("kestrix-search: %1 of %2 %3 %4 in none of the rows found:")
                    .arg(nowhere.size())
                    .arg(listed)
                    .arg(listed == 1 ? QStringLiteral("identifier") : QStringLiteral("identifiers"))
                    .arg(nowhere.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))) +
            u'\n';
        // The identifiers are appended after the arg() calls, so a %1 inside one is printed as it
        // stands.
        for (const QString& identifier : nowhere) {
            notice += fittingText(identifier) + u'\n';
        }
        print(stderr, notice);
    }
    if (outcome.rowCount() == 0) {
        printError(QStringLiteral("No Records Found"));
        return kExitNoRecords;
    }
    if (line.request.statistic.isEmpty()) {
        return writeTable(line, longForm(outcome, line.request), databases);
    }
    const WideForm wide = wideForm(outcome, line.request);
    if (line.heatMap) {
        QString error;
        // The cancel pointer refers to a flag that lives as long as the program, so it stays valid
        // after the temporary RunHooks is gone.
        if (!writeHeatMap(wide, line.output, line.dpi, databases, &error,
                          ProgressLine::hooks().cancel)) {
            printError(error);
            // An interrupted drawing also comes back as a failure, and the flag tells it from a
            // real one.
            return ProgressLine::interrupted() ? ProgressLine::kExitInterrupted : kExitDatabase;
        }
        return kExitRowsWritten;
    }
    return writeTable(line, wideTable(wide), databases);
}

}  // namespace kestrix
