/*
 * Turns the command line into a SearchOptions value and renders the help text, both from one table
 * of option declarations, so what is parsed and what is documented stay together. Parsing runs in
 * one pass: syntax, then help or version, then the database and the search options, then output
 * format, style and encoding, and last the rules between options. Later steps read what earlier
 * ones settled, so their order matters. The first broken rule throws UsageError, which runCommand
 * prints before it returns kExitUsage; neither the database nor an identifier file is opened here.
 */
#include "SearchOptions.h"

#include <QCommandLineParser>

#include "UsageError.h"

namespace kestrix {

namespace {

// The options are members with initialisers, so they exist before the constructor body registers
// them, and parseSearchOptions can query the parser with the same objects. An option added here
// must also go into the addOptions list, or the parser refuses it as unknown.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption klass{{"c", "class"}, "Include the rows of class ID (repeatable).", "ID"};
    QCommandLineOption where{
        {"w", "where"},
        "A criterion \"STAT OP CUTOFF\" or \"ABS(STAT) OP CUTOFF\" (repeatable).",
        "CRITERION"};
    QCommandLineOption sort{{"s", "sort"}, "Sort on statistic STAT, ascending.", "STAT"};
    QCommandLineOption desc{"desc", "Sort descending."};
    // The value stays one unsplit string here. planFor cuts it at the first '=', so "Gene=a=b"
    // looks for "a=b" in the column Gene.
    QCommandLineOption match{{"m", "match"},
                             "Sequence-specific search: COLUMN holds VALUE (repeatable).",
                             "COLUMN=VALUE"};
    QCommandLineOption matchFile{"match-file",
                                 "Sequence-specific search: COLUMN holds one of the identifiers "
                                 "listed in FILE (one a line, or separated by tabs, commas or "
                                 "semicolons; case ignored; repeatable). Those not found are "
                                 "listed on standard error.",
                                 "COLUMN=FILE"};
    QCommandLineOption allRows{"all-rows",
                               "Every row of Results, in a class or not (no --class), with "
                               "the criteria and sort given."};
    QCommandLineOption fields{
        {"f", "fields"}, "The columns to return (they come in the table's order).", "COL[,COL...]"};
    QCommandLineOption sql{"sql", "Print the statement and exit without running it."};
    QCommandLineOption info{"info", "Print the project information and the lists, and exit."};
    QCommandLineOption output{
        {"o", "output"}, "Write the rows to FILE (- for standard output).", "FILE"};
    QCommandLineOption encoding{"encoding",
                                "ansi or windows-1252 (Windows-1252, UTF-8 with a byte-order "
                                "mark where it falls short; the default of --csv export) or "
                                "utf-8 (the default of --csv standard and tsv).",
                                "ENC"};
    QCommandLineOption csv{"csv",
                           "export (the default: as the results window exports, a comma "
                           "after every cell) or standard (RFC 4180: commas between cells).",
                           "STYLE"};
    QCommandLineOption format{"format",
                              "csv (the default), tsv (tab-separated) or xlsx (an Excel "
                              "workbook); -o FILE.tsv or FILE.xlsx chooses too.",
                              "FORMAT"};
    QCommandLineOption quiet{{"q", "quiet"}, "Show no progress line on standard error."};
    QCommandLineOption verbose{"verbose",
                               "On a failure, also print what the message leaves out (the "
                               "statement)."};
    // Help and version are ordinary options rather than Qt's built-in ones, because parse() only
    // records them and the caller decides what is printed and which status is returned.
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{"version", "Show the version and exit."};

    Parser() {
        // The statuses in this text are written out by hand and have to agree with ExitStatus in
        // SearchCommand.h and with ProgressLine::kExitInterrupted (130).
        parser.setApplicationDescription(
            "Runs a Kestrix search on DATABASE and writes the rows as CSV or as an Excel workbook, "
            "exactly as the results window exports them, or as standard CSV or tab-separated "
            "text for analysis tools. With several databases or a folder and an identifier "
            "list, it searches across every project: see 'kestrix-search --across --help'."
            "\n\nExit status: 0 rows written, 1 no records found, 2 "
            "usage or validation error, 3 database, statement or output failure, 130 stopped "
            "with Ctrl+C.");
        // With one dash, letters are read one by one: "-qh" is -q and -h, while "-csv" is -c with
        // the value "sv", a class ID. Options with long names therefore need two dashes.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser.addOptions({klass, where, sort, desc, allRows, match, matchFile, fields, sql, info,
                           output, encoding, csv, format, quiet, verbose, help, version});
        parser.addOptions(plotOptions());
        // This only feeds the help text. Qt does not enforce the number of positional arguments,
        // so parseSearchOptions counts them itself.
        parser.addPositionalArgument("DATABASE",
                                     "The results database (.mdb or .accdb; - for standard "
                                     "input).");
    }
};

}  // namespace

QString searchHelpText() {
    Parser p;
    QString text = p.parser.helpText();
    // The usage line names the program, not the path it was started by.
    const qsizetype from = text.indexOf(u' ') + 1;
    // For "Usage: ./bin/ks [options] DATABASE", `from` is 7 and `to` is 15, so the eight
    // characters "./bin/ks" are replaced. Without a space, indexOf gives -1 and `from` becomes 0;
    // without " [options]", `to` is -1. Either way the text is returned as it is.
    const qsizetype to = text.indexOf(QStringLiteral(" [options]"));
    if (from > 0 && to > from) {
        text.replace(from, to - from, QStringLiteral("kestrix-search"));
    }
    return text;
}

SearchOptions parseSearchOptions(const QStringList& arguments) {
    Parser p;
    QCommandLineParser& parser = p.parser;
    // parse() reports an unknown option or a missing value by returning false, where process()
    // would print the error and exit the program itself.
    if (!parser.parse(arguments)) {
        throw UsageError(parser.errorText());
    }
    SearchOptions options;
    // Help and version return before any other check, so "--help" works without a DATABASE and
    // beside options that would clash. Help wins when both are given.
    if (parser.isSet(p.help)) {
        options.action = SearchOptions::Action::Help;
        return options;
    }
    if (parser.isSet(p.version)) {
        options.action = SearchOptions::Action::Version;
        return options;
    }

    options.verbose = parser.isSet(p.verbose);
    options.quiet = parser.isSet(p.quiet);
    options.plot = readPlotOptions(parser);
    // A lone "-" counts as a positional argument, not as an option, which is how standard input
    // can be named as the database.
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        throw UsageError(QStringLiteral("Missing the DATABASE argument."));
    }
    if (positional.size() > 1) {
        throw UsageError(QStringLiteral("Unexpected argument \"%1\": only one DATABASE is taken.")
                             .arg(positional.at(1)));
    }
    options.database = positional.at(0);
    options.classes = parser.values(p.klass);
    options.criteria = parser.values(p.where);
    options.matches = parser.values(p.match);
    options.matchFiles = parser.values(p.matchFile);
    const QStringList sorts = parser.values(p.sort);
    if (sorts.size() > 1) {
        throw UsageError(QStringLiteral("--sort is given twice (\"%1\" and \"%2\"); a search sorts "
                                        "on one statistic.")
                             .arg(sorts.at(0), sorts.at(1)));
    }
    // value(0) gives an empty string when --sort is absent, so isSet is what tells an absent
    // option from one given as an empty string.
    options.sort = sorts.value(0);
    if (parser.isSet(p.sort) && options.sort.isEmpty()) {
        throw UsageError(QStringLiteral("--sort needs a statistic column name."));
    }
    options.descending = parser.isSet(p.desc);
    if (options.descending && options.sort.isEmpty()) {
        throw UsageError(QStringLiteral("--desc needs --sort STAT."));
    }
    // Kept apart from the list itself, since planFor reads the columns of Results only when
    // --fields was given.
    options.hasFields = parser.isSet(p.fields);
    if (parser.values(p.fields).size() > 1) {
        throw UsageError(
            QStringLiteral("--fields is given twice; list every column in one "
                           "--fields COL[,COL...]."));
    }
    options.fields = parser.value(p.fields);
    if (parser.values(p.output).size() > 1) {
        throw UsageError(QStringLiteral("--output is given twice."));
    }
    options.output = parser.value(p.output);
    if (parser.isSet(p.output) && options.output.isEmpty()) {
        throw UsageError(QStringLiteral("--output needs a file name."));
    }
    // The file name sets format and style first, so that --format below can overrule both. This
    // has to come before "-" is cleared.
    options.format = exportFormatFor(options.output);
    if (options.output.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive)) {
        options.style = CsvWriter::Style::Tabs;
    }
    // From here on an empty output means standard output, the same as when -o is not given.
    if (options.output == u"-") {
        options.output.clear();
    }
    // A repeated --format, --csv or --encoding takes its last value. Case is ignored, but the
    // messages quote the value as typed.
    if (parser.isSet(p.format)) {
        const QString format = parser.values(p.format).constLast().toLower();
        if (format != u"csv" && format != u"xlsx" && format != u"tsv") {
            throw UsageError(QStringLiteral("--format \"%1\" is not known: use csv, tsv or xlsx.")
                                 .arg(parser.values(p.format).constLast()));
        }
        options.format = format == u"xlsx" ? ExportFormat::Workbook : ExportFormat::Csv;
        // The style is set for every format, not just tsv, to undo what the file name chose: "-o
        // a.tsv --format csv" goes back to the Export style.
        options.style = format == u"tsv" ? CsvWriter::Style::Tabs : CsvWriter::Style::Export;
    }
    if (parser.isSet(p.csv)) {
        const QString style = parser.values(p.csv).constLast().toLower();
        if (style != u"export" && style != u"standard") {
            throw UsageError(QStringLiteral("--csv \"%1\" is not known: use export or standard.")
                                 .arg(parser.values(p.csv).constLast()));
        }
        // This needs the final format and style. "-o a.tsv --csv standard" is refused, but adding
        // "--format csv" makes it valid, because the Tabs style has been reset by then.
        if (options.format != ExportFormat::Csv || options.style == CsvWriter::Style::Tabs) {
            throw UsageError(QStringLiteral("--csv is for CSV, not for tsv or xlsx."));
        }
        options.style =
            style == u"standard" ? CsvWriter::Style::Standard : CsvWriter::Style::Export;
    }
    // Only a default, so it must come after the style is final and before --encoding is read: "-o
    // a.tsv --encoding ansi" ends as Ansi.
    if (options.style != CsvWriter::Style::Export) {
        options.encoding = CsvWriter::Choice::Utf8;
    }
    if (parser.isSet(p.encoding)) {
        const QString enc = parser.values(p.encoding).constLast().toLower();
        if (enc == u"ansi" || enc == u"windows-1252" || enc == u"cp1252") {
            options.encoding = CsvWriter::Choice::Ansi;
        } else if (enc == u"utf-8" || enc == u"utf8") {
            options.encoding = CsvWriter::Choice::Utf8;
        } else {
            throw UsageError(
                QStringLiteral("--encoding \"%1\" is not known: use ansi, windows-1252 or utf-8.")
                    .arg(parser.values(p.encoding).constLast()));
        }
    }
    if (options.format == ExportFormat::Workbook && parser.isSet(p.encoding)) {
        throw UsageError(
            QStringLiteral("--encoding is for CSV; a workbook holds every character."));
    }

    options.allRows = parser.isSet(p.allRows);
    if (options.allRows && !options.classes.isEmpty()) {
        throw UsageError(
            QStringLiteral("--all-rows takes every row whatever its class, and no --class."));
    }
    if (options.sequenceMode()) {
        // Names the first clash in this order: with --match, --class and --where together, the
        // message speaks of --class. nullptr means there is none.
        const char* clash = options.allRows               ? "--all-rows"
                            : !options.classes.isEmpty()  ? "--class"
                            : !options.criteria.isEmpty() ? "--where"
                            : !options.sort.isEmpty()     ? "--sort"
                                                          : nullptr;
        if (clash) {
            throw UsageError(QStringLiteral("%1 makes a sequence-specific search, which "
                                            "takes no %2.")
                                 .arg(options.matches.isEmpty() ? QStringLiteral("--match-file")
                                                                : QStringLiteral("--match"),
                                      QLatin1String(clash)));
        }
    }
    // Standard input is read once: by one --match-file or as the database.
    qsizetype fromStdin = options.database == u"-" ? 1 : 0;
    // With "-" as the database and "--match-file Gene=-" the count is 2 and the command is
    // refused; two match files ending in "=-" are refused as well.
    for (const QString& text : std::as_const(options.matchFiles)) {
        fromStdin += text.endsWith(QLatin1String("=-")) ? 1 : 0;
    }
    if (fromStdin > 1) {
        throw UsageError(
            QStringLiteral("Standard input (-) is read once: name it for the "
                           "database or one --match-file, not both."));
    }
    const bool sql = parser.isSet(p.sql);
    if (parser.isSet(p.info)) {
        // --quiet and --verbose are left out on purpose, as they also apply to --info. --desc
        // needs no mention, because it was already refused without --sort.
        const bool searchOptions = !options.classes.isEmpty() || !options.criteria.isEmpty() ||
                                   !options.sort.isEmpty() || options.sequenceMode() ||
                                   options.hasFields || sql || parser.isSet(p.output) ||
                                   parser.isSet(p.encoding) || parser.isSet(p.format) ||
                                   options.allRows || parser.isSet(p.csv);
        if (searchOptions) {
            throw UsageError(QStringLiteral("--info takes no search or output options."));
        }
        options.action = SearchOptions::Action::Info;
    } else if (sql) {
        // With --sql the statement goes to standard output and no rows are written, so options
        // that shape or place the rows would have no effect.
        if (parser.isSet(p.output) || parser.isSet(p.format) || parser.isSet(p.csv)) {
            throw UsageError(QStringLiteral(
                "--sql prints the statement and takes no --output, --format or --csv."));
        }
        options.action = SearchOptions::Action::Sql;
    }
    return options;
}

}  // namespace kestrix
