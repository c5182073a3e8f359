/*
 * Starts the program in one of three ways: plain text for help and version, the search across
 * projects, or the database selection window, with a database opened at once if one was named. The
 * text path and the window path both build their parser through describe(), so they know the same
 * options. The hooks that let one window open another are set before the first window appears, and
 * the event loop's result is the exit code.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "acrossview/AcrossWindow.h"
#include "format/Version.h"
#include "plotview/PlotWindow.h"
#include "results/ResultsWindow.h"
#include "search/AcrossOpener.h"
#include "shell/AcrossProject.h"
#include "shell/DatabaseSelectionWindow.h"
#include "ui/Logo.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::Logo;

namespace {

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Browse the micro-array results stored in an Access database (.mdb or .accdb)."));
    parser.addHelpOption();
    // Qt's version option, printed here with the copyright and licence after the version.
    parser.addOption(QCommandLineOption(
        {QStringLiteral("v"), QStringLiteral("version")},
        QCoreApplication::translate("QCommandLineParser", "Displays version information.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("across"),
        QStringLiteral("Open the search across projects on the folders and files given.")));
    parser.addPositionalArgument(
        QStringLiteral("DATABASE"),
        QStringLiteral("Open this database after the splash, as if chosen with OK."),
        QStringLiteral("[DATABASE]"));
}

// --help and --version print and exit without needing a display.
bool asksForTextOnly(int argc, char* argv[]) {
    // The raw arguments are scanned because no application object exists yet, and the answer
    // decides which kind main() creates. Only whole arguments match.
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
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication text(argc, argv);
        QCommandLineParser parser;
        describe(parser);
        // process() prints the help and exits on its own, so of the text options only the version
        // is left to handle below.
        parser.process(text);
        if (parser.isSet(QStringLiteral("version"))) {
            std::fputs(kestrix::versionText("Kestrix").c_str(), stdout);
            // A failed flush, as on a full disk, gives exit code 1, so a calling script notices
            // the lost output.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        return 0;
    }

    QApplication app(argc, argv);
    kestrix::ResultsWindow::setPlotOpener(&kestrix::PlotWindow::showFor);
    QApplication::setWindowIcon(Logo::appIcon());
    QCommandLineParser parser;
    describe(parser);
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    kestrix::AcrossWindow::setProjectOpener(&kestrix::openProjectAt);
    kestrix::setAcrossOpener([](QWidget* from, const QString& folder) {
        kestrix::AcrossWindow::showFor(from, {folder});
    });
    if (parser.isSet(QStringLiteral("across"))) {
        QStringList inputs;
        for (const QString& argument : arguments)
            inputs << QFileInfo(argument).absoluteFilePath();
        kestrix::AcrossWindow::showFor(nullptr, inputs);
        return app.exec();
    }

    // showHelp(1) prints the help and exits with code 1, so below there is at most one argument.
    // The search across projects has returned by now and takes several.
    if (arguments.size() > 1)
        parser.showHelp(1);
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    if (!arguments.isEmpty())
        selection->openDatabase(QFileInfo(arguments.constFirst()).absoluteFilePath());
    return app.exec();
}
