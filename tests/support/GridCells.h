#pragma once

#include <QList>
#include <QStringList>

namespace kestrix {
class GridModel;
}

// Every cell of the grid, row by row, header first.
QList<QStringList> GridCells(const kestrix::GridModel& grid);
