/*
 * Copies a grid's cell texts into nested string lists, so a grid with no rows gives an empty list.
 */
#include "GridCells.h"

#include "results/GridModel.h"

QList<QStringList> GridCells(const kestrix::GridModel& grid) {
    QList<QStringList> rows;
    for (qsizetype r = 0; r < grid.Rows(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.Cols(); ++c) {
            row << grid.cellText(r, c);
        }
        rows << row;
    }
    return rows;
}
