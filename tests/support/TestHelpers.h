#pragma once

#include <QTest>

#include "db/DbError.h"

// Opens a recordset, turning a DbError into a test failure with its message.
#define OPEN_OR_FAIL(rs, statement, connect)   \
    do {                                       \
        try {                                  \
            (rs).Open((statement), (connect)); \
        } catch (const kestrix::DbError& e) {  \
            QFAIL(qPrintable(e.message()));    \
        }                                      \
    } while (false)
