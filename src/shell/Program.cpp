#include "shell/Program.h"

#include <QApplication>

void Program::End() {
    // Each window deletes itself when closed; none of them asks anything on the way.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}
