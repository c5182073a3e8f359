#pragma once

#include <QString>

// The path of a database packed from tests/data/<name>/ at build time, or empty text when it
// was not built.
QString PackedFixture(const QString& name);
