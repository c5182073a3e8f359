// The figure as files: PNG at the chosen resolution, SVG and PDF from the plot window, and the
// same figure from kestrix-search --plot.

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "ResultsWindowTesting.h"
#include "ToolRun.h"
#include "plot/FigureExport.h"
#include "plotview/PlotWindow.h"
#include "results/ResultsWindow.h"

using kestrix::CompareOperator;
using kestrix::MessageIcon;
using kestrix::PlotWindow;
using kestrix::ResultsWindow;

namespace {

// Gives empty bytes when the file can't be opened, so a missing file looks like an empty one. A
// comparison of two files needs a size check first, or two failed reads would pass as equal.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of an SVG file, or a failure note when it does not parse as XML.
QStringList svgTexts(const QByteArray& svg, QString* failure) {
    // Each list entry is one run of characters, trimmed, so callers look for a whole text such as
    // "Induced (3)", not a part of one.
    QStringList texts;
    QXmlStreamReader xml(svg);
    bool inText = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Set afresh at each start tag and not at end tags: white space after a closing text
            // tag may add empty entries, which a search for a given text passes over. An element
            // nested in a text switches collecting off.
            inText = xml.name() == u"text";
        } else if (xml.isCharacters() && inText) {
            texts << xml.text().toString().trimmed();
        }
    }
    // Written only on an error, so the caller passes an empty string and takes one still empty to
    // mean the XML parsed to its end.
    if (xml.hasError()) {
        *failure = xml.errorString();
    }
    return texts;
}

// The same search as openPlot() makes, in the tool's words: both classes and |logFC| of at least
// 1. Change the two together, or the figures compared byte for byte hold different rows.
const QStringList kSearch{"--class", "Up", "--class", "Down", "--where", "ABS(logFC) >= 1"};

}  // namespace

// Drives the plot window through its controls and the tool as a process, then reads back the files
// each leaves. Dialogs and message boxes go through the base's prompts_, which is given its
// answers beforehand and asked afterwards what was shown.
class tst_PlotExport : public ResultsWindowTestBase {
    Q_OBJECT

public:
    // The results window opens plots through this hook, so it has to be set before openPlot()
    // presses Plot.
    tst_PlotExport() { ResultsWindow::setPlotOpener(&PlotWindow::showFor); }

private slots:
    void windowWritesEachFormat_data();
    void windowWritesEachFormat();
    void exportRefusals();
    void commandLineFigureIsTheWindows_data();
    void commandLineFigureIsTheWindows();
    void commandLineUsage_data();
    void commandLineUsage();

private:
    PlotWindow* openPlot();
    // One directory for all tests and their data rows, removed with this object. Files stay from
    // row to row, so a check that something was not written needs a name no earlier row has
    // written.
    QTemporaryDir dir_;
};

// Null when the report does not open or has no plot window among its children, so callers verify
// the result before using it.
PlotWindow* tst_PlotExport::openPlot() {
    ResultsWindow* report =
        Open(GuiTestBase::PackedFixture("plot"),
             ClassSearch({"Up", "Down"}, {{"logFC", true, CompareOperator::GreaterOrEqual, "1"}}));
    if (!report) {
        return nullptr;
    }
    report->cmdPlot_Click();
    return report->findChild<PlotWindow*>();
}

void tst_PlotExport::windowWritesEachFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dpi");
    QTest::newRow("png at 150 dpi") << "figure.png" << 150;
    // The upper-case ending must choose PNG just as the lower-case one does.
    QTest::newRow("png at 600 dpi") << "figure.PNG" << 600;
    QTest::newRow("svg") << "figure.svg" << 300;
    QTest::newRow("pdf") << "figure.pdf" << 300;
}

void tst_PlotExport::windowWritesEachFormat() {
    QFETCH(QString, name);
    QFETCH(int, dpi);
    PlotWindow* plot = openPlot();
    QVERIFY2(plot, qPrintable(prompts_->describe()));
    // The legend checked below names the classes; under the colouring by direction it would read
    // Up and Down instead of Induced and Repressed.
    plot->lstColour->setCurrentIndex(plot->lstColour->findText("Classes"));
    plot->lstColour_Click();
    plot->txtResolution->setValue(dpi);
    const QString file = dir_.filePath(name);
    // The answer has to be waiting before the click, which runs the whole export, dialog and
    // closing message included, before it returns.
    prompts_->AnswerSave(file);
    QTest::mouseClick(plot->cmdExportFigure, Qt::LeftButton);
    QCOMPARE(prompts_->saveFilters(),
             QStringList("PNG Image (*.png);;SVG Image (*.svg);;PDF Document (*.pdf)"));
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages().first().text, QString("Export Completed"));
    QCOMPARE(prompts_->messages().first().icon, MessageIcon::Information);

    const QByteArray bytes = readAll(file);
    switch (kestrix::figureFormatOf(file)) {
        case kestrix::FigureFormat::Png: {
            const QImage image = QImage::fromData(bytes, "PNG");
            QCOMPARE(image.size(), kestrix::figurePixels(dpi));
            // 160 mm is 160 / 25.4 = 6.299 inches: 945 pixels at 150 dpi and 3780 at 600.
            QCOMPARE(image.size().width(), qRound(160 / 25.4 * dpi));
            // PNG keeps whole dots per metre, so the resolution comes back slightly off: 600 dpi
            // is stored as 23622, which gives 599.999 and rounds to 600.
            QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), dpi);
            break;
        }
        case kestrix::FigureFormat::Svg: {
            QString failure;
            const QStringList texts = svgTexts(bytes, &failure);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(texts.contains("log2 fold change"));
            // The sign is U+2212, the true minus; a plain hyphen would not match.
            QVERIFY(texts.contains("\u2212log10(Adjusted p-value)"));
            QVERIFY(texts.contains("Induced (3)"));
            QVERIFY(texts.contains(
                "1 row in several of the classes drawn in the colour of the smallest of them"));
            // Sized for a paper figure: 160 mm by 120 mm, to a tenth of a millimetre.
            const QRegularExpression size(R"(<svg width="([\d.]+)mm" height="([\d.]+)mm")");
            const QRegularExpressionMatch m = size.match(QString::fromUtf8(bytes));
            QVERIFY(m.hasMatch());
            QVERIFY(std::abs(m.captured(1).toDouble() - 160) < 0.1);
            QVERIFY(std::abs(m.captured(2).toDouble() - 120) < 0.1);
            break;
        }
        default:
            QVERIFY(bytes.startsWith("%PDF-"));
            // Trimmed because a line end may follow the PDF's end marker.
            QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    }
}

void tst_PlotExport::exportRefusals() {
    PlotWindow* plot = openPlot();
    QVERIFY(plot);
    // No known ending, then the database itself: refused, nothing written.
    const QString database = GuiTestBase::PackedFixture("plot");
    // Taken before the refused exports, to show afterwards that the database kept every byte.
    const QByteArray before = readAll(database);
    for (const QString& name : {dir_.filePath("figure.jpg"), database}) {
        // Forgets the previous name's message, so the count of one below belongs to this name
        // alone.
        prompts_->Clear();
        QVERIFY(!plot->exportFigure(name));
        QCOMPARE(prompts_->messages().size(), 1);
        QCOMPARE(prompts_->messages().first().icon, MessageIcon::Critical);
    }
    QVERIFY(!QFile::exists(dir_.filePath("figure.jpg")));
    QCOMPARE(readAll(database), before);
    // A cancelled dialog writes nothing and says nothing.
    prompts_->Clear();
    prompts_->AnswerSave(QString());
    plot->cmdExportFigure_Click();
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_PlotExport::commandLineFigureIsTheWindows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");      // the window's Colour by
    QTest::addColumn<QStringList>("option");  // the tool's
    // The rows without an option hold the tool to the window's colouring by direction when
    // --plot-colour is not given.
    QTest::newRow("svg") << "same.svg"
                         << "Direction and significance" << QStringList();
    QTest::newRow("png") << "same.png"
                         << "Direction and significance" << QStringList();
    QTest::newRow("svg by classes") << "classes.svg"
                                    << "Classes" << QStringList{"--plot-colour", "classes"};
    // The option given twice: the last one, direction, must win over classes.
    QTest::newRow("png by direction")
        << "direction.png"
        << "Direction and significance"
        << QStringList{"--plot-colour", "classes", "--plot-colour", "direction"};
}

void tst_PlotExport::commandLineFigureIsTheWindows() {
    QFETCH(QString, name);
    QFETCH(QString, colour);
    QFETCH(QStringList, option);
    PlotWindow* plot = openPlot();
    QVERIFY(plot);
    plot->lstColour->setCurrentIndex(plot->lstColour->findText(colour));
    plot->lstColour_Click();
    // The prefixes keep the two files apart in the shared directory, while the ending, which
    // decides the format, stays the same.
    const QString fromWindow = dir_.filePath("window-" + name);
    QVERIFY(plot->exportFigure(fromWindow));
    const QString fromTool = dir_.filePath("tool-" + name);
    const ToolOutcome run = RunTool(
        "kestrix-search",
        kSearch + option +
            QStringList{"--plot", "volcano", "-o", fromTool, GuiTestBase::PackedFixture("plot")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(run.out.isEmpty());
    const QByteArray tool = readAll(fromTool);
    // Rules out two unreadable or nearly empty files passing as the same figure.
    QVERIFY(tool.size() > 1000);
    // Byte for byte, so nothing that differs between runs or writers, such as a time or the file's
    // own name, may go into a figure.
    QCOMPARE(tool, readAll(fromWindow));
}

void tst_PlotExport::commandLineUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("texts");  // of the SVG written, when it is written
    QTest::newRow("MA by labels and -log10 form")
        << QStringList{"--plot",        "ma", "--plot-x", "Average expression", "--plot-y",
                       "-log10(PValue)"}
        << 0 << "" << QStringList{"Average expression", "\u2212log10(p-value)"};
    // The column is named in another case than PValue and without -log10, yet the axis title shows
    // both were settled.
    QTest::newRow("a plain y keeps the volcano's -log10")
        << QStringList{"--plot", "volcano", "--plot-y", "pvalue"} << 0 << ""
        << QStringList{"log2 fold change", "\u2212log10(p-value)"};
    QTest::newRow("unknown kind") << QStringList{"--plot", "scatter"} << 2
                                  << "--plot \"scatter\" is not known" << QStringList();
    QTest::newRow("not a numeric column")
        << QStringList{"--plot", "volcano", "--plot-x", "GeneSymbol"} << 2
        << "--plot-x \"GeneSymbol\" names no numeric column" << QStringList();
    QTest::newRow("coloured by direction")
        << QStringList{"--plot", "volcano"} << 0 << ""
        << QStringList{"Up (3)", "Down (2)", "Not significant (0)"};
    QTest::newRow("every row: GEND and GENG not significant")
        << QStringList{"--all-rows", "--plot", "volcano"} << 0 << ""
        << QStringList{"Up (3)", "Down (2)", "Not significant (2)"};
    // The criteria choose the rows and also become the cut-offs. GENA at 3.2 and GENF at 4.5 pass,
    // GENB at -2.8 does not, and no row that passes can then be grey.
    QTest::newRow("stricter criteria, stricter cut-offs")
        << QStringList{"--where",    "ABS(logFC) > 3", "--where", "adj_P_Val <= 0.0001",
                       "--all-rows", "--plot",         "volcano"}
        << 0 << "" << QStringList{"Up (2)", "Down (0)", "Not significant (0)"};
    // A criterion on AveExpr only chooses rows; the one grey point among the five shows that
    // passing it does not make a row significant.
    QTest::newRow("cut-offs of their own where the criteria are on other columns")
        << QStringList{"--where", "AveExpr > 6", "--all-rows", "--plot",
                       "volcano", "--plot-y",    "PValue"}
        << 0 << "" << QStringList{"Up (2)", "Down (2)", "Not significant (1)"};
    QTest::newRow("coloured by classes") << QStringList{"--plot", "ma", "--plot-colour", "Classes"}
                                         << 0 << "" << QStringList{"Induced (3)", "Repressed (2)"};
    QTest::newRow("unknown colouring")
        << QStringList{"--plot", "volcano", "--plot-colour", "rainbow"} << 2
        << "--plot-colour \"rainbow\" is not known: use direction or classes." << QStringList();
    QTest::newRow("plot-colour without plot") << QStringList{"--plot-colour", "classes"} << 2
                                              << "--plot-colour needs --plot" << QStringList();
    QTest::newRow("plot-x without plot")
        << QStringList{"--plot-x", "logFC"} << 2 << "--plot-x needs --plot" << QStringList();
    // The @ becomes the temporary directory's path when the row runs. With its own -o, the row is
    // not given the usual SVG name.
    QTest::newRow("no figure ending") << QStringList{"--plot", "ma", "-o", "@figure.csv"} << 2
                                      << "names no figure format" << QStringList();
}

void tst_PlotExport::commandLineUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QStringList, texts);
    // Named by the character code of the row's first letter: "MA by..." writes 77.svg. Rows
    // sharing a letter share a file, so a row that must write nothing may not begin with the
    // letter of one that writes: u, n and p refuse, M, a, c, e and s write.
    const QString figure = dir_.filePath(QString::number(QTest::currentDataTag()[0]) + ".svg");
    QStringList all = args;
    if (!all.contains("-o")) {
        all << "-o" << figure;
    }
    // Done before the fixture's path is added, so an @ in that path stays as it is.
    all.replaceInStrings("@", dir_.path() + "/");
    const ToolOutcome run = RunTool("kestrix-search", all << GuiTestBase::PackedFixture("plot"));
    // QTEST fetches the expected value from the column of that name itself, hence no QFETCH for it
    // above.
    QTEST(run.exitCode, "exitCode");
    QVERIFY2(QString::fromUtf8(run.err).contains(error), run.err.constData());
    // A row without texts is one the tool must refuse: there is no SVG to read, and none may have
    // been left behind.
    if (texts.isEmpty()) {
        QVERIFY(!QFile::exists(figure));
        return;
    }
    QString failure;
    const QStringList written = svgTexts(readAll(figure), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (const QString& text : texts) {
        QVERIFY2(written.contains(text), qPrintable(text));
    }
}

// Widgets need the full application object this macro makes; an applessly run test could not open
// the windows.
QTEST_MAIN(tst_PlotExport)
#include "tst_PlotExport.moc"
