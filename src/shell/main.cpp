#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include "shell/DatabaseSelectionWindow.h"
#include "ui/Logo.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::Logo;

namespace {

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Browse the micro-array results stored in an Access (.mdb) database."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("DATABASE"),
        QStringLiteral("Open this database after the splash, as if chosen with OK."),
        QStringLiteral("[DATABASE]"));
}

// --help and --version print and exit without needing a display.
bool AsksForTextOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" ||
            arg == "--version" || arg == "-?")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("Kestrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    if (AsksForTextOnly(argc, argv)) {
        QCoreApplication text(argc, argv);
        QCommandLineParser parser;
        Describe(parser);
        parser.process(text);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(Logo::AppIcon());
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() > 1)
        parser.showHelp(1);

    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::Load();
    if (!arguments.isEmpty())
        selection->OpenDatabase(QFileInfo(arguments.constFirst()).absoluteFilePath());
    return app.exec();
}
