#pragma once

#include <QList>
#include <QStringList>
#include <QTest>

#include "db/DbError.h"

namespace kestrix {
class GridModel;
}

// Every cell of the grid, row by row, header first.
QList<QStringList> GridCells(const kestrix::GridModel& grid);

// Opens a recordset, turning a DbError into a test failure with its message.
#define OPEN_OR_FAIL(rs, statement, connect)   \
    do {                                       \
        try {                                  \
            (rs).Open((statement), (connect)); \
        } catch (const kestrix::DbError& e) {  \
            QFAIL(qPrintable(e.message()));    \
        }                                      \
    } while (false)
