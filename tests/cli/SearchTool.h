#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

#include "SharedFiles.h"
#include "ToolRun.h"

// The fixtures and the runs of the kestrix-search tests.

// "data:NAME" is a database packed from tests/data; any other name one of the shared fixtures.
inline QString Fixture(const QString& name) {
    if (name.startsWith(QLatin1String("data:"))) {
        return QStringLiteral(KESTRIX_TESTDATA_DIR "/") + name.mid(5);
    }
    return SharedFiles::path(QStringLiteral("fixtures/") + name);
}

inline bool SharedFixturesThere() {
    return !SharedFiles::existing(QStringLiteral("fixtures/demo.mdb")).isEmpty();
}

#define REQUIRE_SHARED(name)                                                             \
    do {                                                                                 \
        if (!QString(name).startsWith(QLatin1String("data:")) && !SharedFixturesThere()) \
            QSKIP("The shared fixtures (../shared/fixtures) are not there.");            \
    } while (false)

using Outcome = ToolOutcome;

inline Outcome RunTool(const QStringList& args) {
    return ::RunTool(QStringLiteral("kestrix-search"), args);
}
