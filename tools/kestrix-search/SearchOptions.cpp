/*
 * Declares the options, reads the argument list into a SearchOptions, and refuses combinations
 * that contradict each other. Nothing here touches the database: class ids, statistics and columns
 * stay as typed until planSearch resolves them. The checks run in a fixed order, since later ones
 * rely on earlier ones; the encoding check, for instance, needs the final format. Any refusal is
 * thrown as a UsageError, so a caller gets either complete options or none.
 */
#include "SearchOptions.h"

#include <QCommandLineParser>

#include "UsageError.h"

namespace kestrix {

namespace {

// Keeps each option as a member so that parseSearchOptions can ask for it by object instead of
// repeating its name. The help text and the parsing both start from this struct, so they cannot
// disagree about which options exist.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption klass{{"c", "class"}, "Include the rows of class ID (repeatable).", "ID"};
    QCommandLineOption where{
        {"w", "where"},
        "A criterion \"STAT OP CUTOFF\" or \"ABS(STAT) OP CUTOFF\" (repeatable).",
        "CRITERION"};
    QCommandLineOption sort{{"s", "sort"}, "Sort on statistic STAT, ascending.", "STAT"};
    QCommandLineOption desc{"desc", "Sort descending."};
    QCommandLineOption match{{"m", "match"},
                             "Sequence-specific search: COLUMN holds VALUE (repeatable).",
                             "COLUMN=VALUE"};
    QCommandLineOption matchFile{"match-file",
                                 "Sequence-specific search: COLUMN holds one of the identifiers "
                                 "listed in FILE (one a line, or separated by tabs, commas or "
                                 "semicolons; case ignored; repeatable). Those not found are "
                                 "listed on standard error.",
                                 "COLUMN=FILE"};
    QCommandLineOption fields{{"f", "fields"}, "The columns to return.", "COL[,COL...]"};
    QCommandLineOption sql{"sql", "Print the statement and exit without running it."};
    QCommandLineOption info{"info", "Print the project information and the lists, and exit."};
    QCommandLineOption output{{"o", "output"}, "Write the CSV to FILE.", "FILE"};
    QCommandLineOption encoding{"encoding", "ansi (Windows-1252, the default) or utf-8.", "ENC"};
    QCommandLineOption format{"format",
                              "csv (the default) or xlsx, an Excel workbook; -o FILE.xlsx writes "
                              "a workbook too.",
                              "FORMAT"};
    QCommandLineOption verbose{"verbose",
                               "On a failure, also print what the message leaves out (the "
                               "statement)."};
    // Help and version are ordinary options here, and parse() only records them; printing and the
    // exit status are left to runSearchCommand.
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{"version", "Show the version and exit."};

    Parser() {
        parser.setApplicationDescription(
            "Runs a Kestrix search on DATABASE and writes the rows as CSV or as an Excel workbook, "
            "exactly as the results window exports them.\n\nExit status: 0 rows written, 1 no "
            "records found, 2 usage or "
            "validation error, 3 database or statement failure, 130 stopped with Ctrl+C.");
        // Letters after a single dash are short options, or the value of one that takes a value:
        // -cA is class A, and -match would be read as -m with the value "atch". Long names need
        // two dashes.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser.addOptions({klass, where, sort, desc, match, matchFile, fields, sql, info, output,
                           encoding, format, verbose, help, version});
        // The plot options are declared elsewhere but must be in this same parser, because
        // readPlotOptions reads them back from it.
        parser.addOptions(plotOptions());
        parser.addPositionalArgument("DATABASE", "The results database (.mdb or .accdb).");
    }
};

}  // namespace

QString searchHelpText() {
    Parser p;
    QString text = p.parser.helpText();
    // The usage line names the program, not the path it was started by.
    const qsizetype from = text.indexOf(u' ') + 1;
    // In "Usage: ./bin/kestrix-search [options]" the first blank gives from = 7 and " [options]"
    // gives to = 27, so the 20 characters between them are replaced. If either mark is absent,
    // from is 0 or to is -1, and the text stays as it is.
    const qsizetype to = text.indexOf(QStringLiteral(" [options]"));
    if (from > 0 && to > from) {
        text.replace(from, to - from, QStringLiteral("kestrix-search"));
    }
    return text;
}

SearchOptions parseSearchOptions(const QStringList& arguments) {
    Parser p;
    QCommandLineParser& parser = p.parser;
    // Fails on an unknown option or a missing value. As this comes before the help test, --help
    // together with a misspelt option gives the error, not the help.
    if (!parser.parse(arguments)) {
        throw UsageError(parser.errorText());
    }
    SearchOptions options;
    // Help and version return before the DATABASE check, so they work with no other argument; help
    // wins when both are given.
    if (parser.isSet(p.help)) {
        options.action = SearchOptions::Action::Help;
        return options;
    }
    if (parser.isSet(p.version)) {
        options.action = SearchOptions::Action::Version;
        return options;
    }

    options.verbose = parser.isSet(p.verbose);
    options.plot = readPlotOptions(parser);
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        throw UsageError(QStringLiteral("Missing the DATABASE argument."));
    }
    // Often a value that was split: "-c 1 2 lab.mdb" makes 1 the class and leaves 2 and lab.mdb as
    // positionals. The message then names lab.mdb, the second one.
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
    // value(0) yields an empty string when --sort is absent. An explicit --sort "" looks the same,
    // so the next test asks isSet to tell them apart.
    options.sort = sorts.value(0);
    if (parser.isSet(p.sort) && options.sort.isEmpty()) {
        throw UsageError(QStringLiteral("--sort needs a statistic column name."));
    }
    options.descending = parser.isSet(p.desc);
    // Relies on options.sort being final. It also means that later checks need not mention --desc,
    // since it cannot get past here without a sort.
    if (options.descending && options.sort.isEmpty()) {
        throw UsageError(QStringLiteral("--desc needs --sort STAT."));
    }
    // Kept apart from the text so that --fields "" still counts as given; planSearch then refuses
    // it for choosing no field instead of returning every column.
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
    if (parser.isSet(p.encoding)) {
        // A repeated --encoding is not refused: the last one counts. Case is ignored, but the
        // message quotes the value as typed.
        const QString enc = parser.values(p.encoding).constLast().toLower();
        if (enc == u"ansi") {
            options.encoding = CsvWriter::Choice::Ansi;
        } else if (enc == u"utf-8" || enc == u"utf8") {
            options.encoding = CsvWriter::Choice::Utf8;
        } else {
            throw UsageError(QStringLiteral("--encoding \"%1\" is not known: use ansi or utf-8.")
                                 .arg(parser.values(p.encoding).constLast()));
        }
    }

    // The file name only suggests a format and an explicit --format overrides it: "-o out.xlsx
    // --format csv" writes CSV into out.xlsx.
    options.format = exportFormatFor(options.output);
    if (parser.isSet(p.format)) {
        const QString format = parser.values(p.format).constLast().toLower();
        if (format != u"csv" && format != u"xlsx") {
            throw UsageError(QStringLiteral("--format \"%1\" is not known: use csv or xlsx.")
                                 .arg(parser.values(p.format).constLast()));
        }
        options.format = format == u"xlsx" ? ExportFormat::Workbook : ExportFormat::Csv;
    }
    // Must follow the format choice above, so that "-o out.xlsx --encoding ansi" is refused
    // although no --format was given.
    if (options.format == ExportFormat::Workbook && parser.isSet(p.encoding)) {
        throw UsageError(
            QStringLiteral("--encoding is for CSV; a workbook holds every character."));
    }

    if (options.sequenceMode()) {
        // Only the first clash is named, in the order class, where, sort. When --match and
        // --match-file are both present, the message blames --match.
        const char* clash = !options.classes.isEmpty()    ? "--class"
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
    const bool sql = parser.isSet(p.sql);
    if (parser.isSet(p.info)) {
        // Refused instead of ignored, so that nobody takes the listing for a filtered one.
        // --verbose is not in the list and stays allowed, since it affects only failures.
        const bool searchOptions = !options.classes.isEmpty() || !options.criteria.isEmpty() ||
                                   !options.sort.isEmpty() || options.sequenceMode() ||
                                   options.hasFields || sql || parser.isSet(p.output) ||
                                   parser.isSet(p.encoding) || parser.isSet(p.format);
        if (searchOptions) {
            throw UsageError(QStringLiteral("--info takes no search or output options."));
        }
        options.action = SearchOptions::Action::Info;
    } else if (sql) {
        if (parser.isSet(p.output) || parser.isSet(p.format)) {
            throw UsageError(
                QStringLiteral("--sql prints the statement and takes no --output or --format."));
        }
        options.action = SearchOptions::Action::Sql;
    }
    // Without --info or --sql the action keeps its default, Search.
    return options;
}

}  // namespace kestrix
