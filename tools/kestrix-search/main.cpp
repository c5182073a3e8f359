#include <QCoreApplication>

#include "SearchCommand.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrix-search"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    return kestrix::runSearchCommand(QCoreApplication::arguments());
}
