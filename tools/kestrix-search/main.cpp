/*
 * Sets up the application, then hands the arguments to the across command or the plain search,
 * whose status becomes the exit code.
 */
#include <QCoreApplication>

#include "AcrossCommand.h"
#include "PlotCommand.h"
#include "ProgressLine.h"
#include "SearchCommand.h"

int main(int argc, char** argv) {
    const auto app = kestrix::searchApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrix-search"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    const QStringList arguments = QCoreApplication::arguments();
    const int status = kestrix::wantsAcross(arguments) ? kestrix::runAcrossCommand(arguments)
                                                       : kestrix::runSearchCommand(arguments);
    // An interruption overrides whatever status the command returned, even success.
    return kestrix::ProgressLine::interrupted() ? kestrix::ProgressLine::kExitInterrupted : status;
}
