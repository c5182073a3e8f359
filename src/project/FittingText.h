#pragma once

#include <QString>

namespace kestrix {

// A message's text cut to what a message box (or a line of standard error) can show: at most
// 12 lines of at most 200 characters, and what is cut ends in an ellipsis. Text read from a
// file goes through it before it is echoed.
QString fittingText(const QString& text);

}  // namespace kestrix
