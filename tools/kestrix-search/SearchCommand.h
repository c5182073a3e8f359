#pragma once

#include <QStringList>

namespace kestrix {

// Exit statuses of kestrix-search.
enum ExitStatus : int {
    kExitRowsWritten = 0,
    kExitNoRecords = 1,
    kExitUsage = 2,
    kExitDatabase = 3,
};

// Runs one kestrix-search command line (program name first) and returns its exit status.
// Rows go to standard output or the -o file; every message goes to standard error.
int runSearchCommand(const QStringList& arguments);

}  // namespace kestrix
