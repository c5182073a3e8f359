#include <QCoreApplication>

#include "PlotCommand.h"
#include "SearchCommand.h"

int main(int argc, char** argv) {
    const auto app = kestrix::searchApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrix-search"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    return kestrix::runSearchCommand(QCoreApplication::arguments());
}
