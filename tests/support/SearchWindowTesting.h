#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

namespace kestrix {
class SearchWindow;
}

// Shared ground of the search window tests.

// Loads the search window as "&OK" does, on the given file.
kestrix::SearchWindow* LoadOn(const QString& path);

// The texts of a list's or a drop-down's items, in order.
QStringList Items(const QListWidget* list);
QStringList Items(const QComboBox* box);
