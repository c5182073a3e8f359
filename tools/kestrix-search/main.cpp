/*
 * Runs the search command and returns its status, unless an interruption was recorded, which takes
 * precedence.
 */
#include <QCoreApplication>

#include "PlotCommand.h"
#include "ProgressLine.h"
#include "SearchCommand.h"

int main(int argc, char** argv) {
    // Held until main returns, because arguments() needs a live application.
    const auto app = kestrix::searchApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrix-search"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    const int status = kestrix::runSearchCommand(QCoreApplication::arguments());
    return kestrix::ProgressLine::interrupted() ? kestrix::ProgressLine::kExitInterrupted : status;
}
