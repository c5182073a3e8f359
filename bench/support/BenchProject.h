#pragma once

// The benchmarks' project: a Results table of `rows` rows x 30 columns (identifiers, gene
// symbols, names, functions with commas and quotes, statistics, annotations; about one Function
// in twenty Null) and the five small tables, from a fixed seed, packed by kestrix-pack.

#include <QDir>
#include <QString>

namespace kestrix::bench {

inline constexpr unsigned kBenchSeed = 20261218;

// Writes the CSV sources into `dir`.
bool writeSources(const QDir& dir, int rows);
// Writes the sources into `dir` and packs them into `database` with the kestrix-pack of the build;
// false (with a message on stderr) on failure. The Results CSV is removed afterwards.
bool packProject(const QDir& dir, const QString& database, int rows);
// The best of three mdb-export runs of `table` (after one to warm the page cache), in ms; a
// negative value when mdb-export fails.
double mdbExportMs(const QString& database, const QString& table, const QDir& scratch);

// Peak resident size of the process so far, from getrusage.
double peakMegabytes();
// The peak since the last resetPeak(), from the kernel's high-water mark.
double peakSinceResetMegabytes();
// Lowers the high-water mark to what the process holds now; false where the kernel cannot.
bool resetPeak();

}  // namespace kestrix::bench
