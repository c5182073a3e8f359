#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kestrix {

// What opens the window of a search across projects from the search window, `folder` (the
// open database's) offered as a start; the program sets it, as that window ranks above this one.
using AcrossOpener = std::function<void(QWidget* from, const QString& folder)>;
void setAcrossOpener(AcrossOpener opener);
// Opens it; nothing when no opener is set.
void openAcross(QWidget* from, const QString& folder);

}  // namespace kestrix
