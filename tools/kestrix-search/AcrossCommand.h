#pragma once

#include <QStringList>

namespace kestrix {

// Whether a kestrix-search command line asks for a search across projects: --across, or
// --match or --match-file with more than one DATABASE or a folder (program name first).
bool wantsAcross(const QStringList& arguments);

// Runs a search across projects and returns its exit status: 0 rows written, 1 the projects
// that answered found no row, 2 usage error, 3 no project could answer or the output could not
// be written, 130 stopped with Ctrl+C. Each file that cannot answer is named on standard error
// with its message; the others answer.
int runAcrossCommand(const QStringList& arguments);

// The text of --across --help.
QString acrossHelpText();

}  // namespace kestrix
