#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include "shell/Logo.h"
#include "shell/frmDBSelect.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrix"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    QApplication::setWindowIcon(Logo::AppIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Browse the micro-array results stored in an Access (.mdb) database."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("DATABASE"),
        QStringLiteral("Open this database after the splash, as if chosen with OK."),
        QStringLiteral("[DATABASE]"));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() > 1)
        parser.showHelp(1);

    frmDBSelect* selection = frmDBSelect::Load();
    if (!arguments.isEmpty())
        selection->OpenDatabase(QFileInfo(arguments.constFirst()).absoluteFilePath());
    return app.exec();
}
