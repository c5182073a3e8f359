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
    QString fields;  // --fields, comma-separated
    QString output;  // -o, empty for standard output
    CsvWriter::Choice encoding = CsvWriter::Choice::Ansi;
    // --format, else what the -o name ends in (.xlsx: a workbook), else CSV.
    ExportFormat format = ExportFormat::Csv;
    bool verbose = false;  // a failure's details (the statement) go to standard error too
    PlotRequest plot;      // --plot: a figure instead of the CSV

    bool sequenceMode() const { return !matches.isEmpty() || !matchFiles.isEmpty(); }
};

// Parses the arguments (program name first). Throws UsageError naming the offending argument.
SearchOptions parseSearchOptions(const QStringList& arguments);

// The text of --help.
QString searchHelpText();

}  // namespace kestrix
