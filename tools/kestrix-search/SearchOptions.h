#pragma once

#include <QString>
#include <QStringList>

#include "PlotCommand.h"
#include "export/CsvWriter.h"
#include "export/ExportWriter.h"

namespace kestrix {

// The command line of kestrix-search, as given; names are checked against the database later.
struct SearchOptions {
    enum class Action { Search, Sql, Info, Help, Version };

    Action action = Action::Search;
    QString database;
    QStringList classes;   // --class, in the order given
    QStringList criteria;  // --where texts, in the order given
    QString sort;          // --sort, empty for none
    bool descending = false;
    QStringList matches;     // --match COLUMN=VALUE texts, in the order given
    QStringList matchFiles;  // --match-file COLUMN=FILE texts, in the order given
    bool hasFields = false;
    QString fields;        // --fields, comma-separated
    bool allRows = false;  // --all-rows: every row of Results, in a class or not
    QString output;        // -o, empty for standard output (also for -o -)
    // --encoding; by default ansi for the results window's CSV, UTF-8 for the other styles.
    CsvWriter::Choice encoding = CsvWriter::Choice::Ansi;
    // --format, else what the -o name ends in (.xlsx: a workbook, .tsv: tab-separated), else CSV.
    ExportFormat format = ExportFormat::Csv;
    // The lines of a CSV or TSV: --csv standard, --format tsv, else as the window exports them.
    CsvWriter::Style style = CsvWriter::Style::Export;
    bool quiet = false;    // --quiet: no progress line
    bool verbose = false;  // a failure's details (the statement) go to standard error too
    PlotRequest plot;      // --plot: a figure instead of the CSV

    bool sequenceMode() const { return !matches.isEmpty() || !matchFiles.isEmpty(); }
};

// Parses the arguments (program name first). Throws UsageError naming the offending argument.
SearchOptions parseSearchOptions(const QStringList& arguments);

// The text of --help.
QString searchHelpText();

}  // namespace kestrix
