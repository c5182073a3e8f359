#pragma once

#include <QString>

namespace kestrix {

// Turns a statement in Jet's dialect into SQLite's: double-quoted text literals become
// single-quoted ones ("" inside becomes ", ' becomes ''). Square-bracketed names and
// single-quoted literals pass unchanged.
QString adaptStatement(const QString& jet);

}  // namespace kestrix
