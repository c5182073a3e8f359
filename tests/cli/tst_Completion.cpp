// The bash completion of kestrix-search and kestrix-pack, run by bash with the bash-completion
// library as a shell would: options from each --help, the values an option takes, and files.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Offered() sources this before the program's own completion script, and offered() skips where the
// file does not exist.
const QString kLibrary = QStringLiteral("/usr/share/bash-completion/bash_completion");

// The words bash would offer for the command line `words`, the last being completed, in
// `folder`.
QStringList Offered(const QString& program, const QStringList& words, const QString& folder) {
    // Taken from the source tree, so the script under test is the one being worked on, not an
    // installed copy.
    const QString script = QStringLiteral(KESTRIX_SOURCE_DIR "/share/bash-completion/") + program;
    QString quoted;
    for (const QString& word : words) {
        // The quotes keep an empty last word as an array element of its own, which is how "nothing
        // typed yet" is expressed. Words in the table must not hold a single quote.
        quoted += QStringLiteral(" '") + word + u'\'';
    }
    // The script has to define its function under this name: kestrix-search gives _kestrix_search.
    const QString function = QStringLiteral("_") + QString(program).replace(u'-', u'_');
    // Sets by hand what bash sets on a Tab key. For kestrix-search --format '' there are three
    // words, so COMP_CWORD is 2 and the function gets the command, the empty current word and the
    // previous word --format.
    const QString run =
        QStringLiteral(
            "source '%1'; source '%2'; COMP_WORDS=(%3); "
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=\"${COMP_WORDS[*]}\"; "
            "COMP_POINT=${#COMP_LINE}; COMPREPLY=(); %4 \"${COMP_WORDS[0]}\" "
            "\"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"; "
            "printf '%s\\n' \"${COMPREPLY[@]}\"")
            .arg(kLibrary, script, quoted, function);
    QProcess bash;
    bash.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The built programs come first on the path, so the options offered are those of this build's
    // --help.
    env.insert("PATH", QStringLiteral(KESTRIX_BIN_DIR ":") + env.value("PATH"));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), run});
    if (!bash.waitForFinished(30000)) {
        // Matches no expected list, so a hang shows up as a readable failure.
        return {QStringLiteral("(bash did not finish)")};
    }
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n');
    // printf prints an empty line even when COMPREPLY is empty, and the split leaves an empty last
    // part. Dropping both lets "no offer" be an empty list.
    offered.removeAll(QString());
    // Expected lists must be in this order too, by character code: "Results.csv" comes before
    // "ids.txt".
    offered.sort();
    return offered;
}

}  // namespace

class tst_Completion : public QObject {
    Q_OBJECT

private slots:
    void offered_data();
    void offered();
};

void tst_Completion::offered_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("search: an option from --help")
        << "kestrix-search" << QStringList{"kestrix-search", "--fo"} << QStringList{"--format"};
    QTest::newRow("search: options added lately")
        << "kestrix-search" << QStringList{"kestrix-search", "--all"} << QStringList{"--all-rows"};
    QTest::newRow("search: formats")
        << "kestrix-search" << QStringList{"kestrix-search", "--format", ""}
        << QStringList{"csv", "tsv", "xlsx"};
    QTest::newRow("search: CSV styles")
        << "kestrix-search" << QStringList{"kestrix-search", "--csv", "s"}
        << QStringList{"standard"};
    QTest::newRow("search: a database")
        << "kestrix-search" << QStringList{"kestrix-search", "-q", ""}
        << QStringList{"project.mdb"};
    // The offer keeps the column and its equals sign, because the whole word is replaced, not just
    // the file name.
    QTest::newRow("search: a file of identifiers")
        << "kestrix-search" << QStringList{"kestrix-search", "--match-file", "GeneSymbol=i"}
        << QStringList{"GeneSymbol=ids.txt"};
    // --force takes no value, so the word after it is still the database.
    QTest::newRow("pack: the database first")
        << "kestrix-pack" << QStringList{"kestrix-pack", "--force", ""}
        << QStringList{"project.mdb"};
    QTest::newRow("pack: then the tables")
        << "kestrix-pack" << QStringList{"kestrix-pack", "out.mdb", ""}
        << QStringList{"Results.csv", "ids.txt"};
    QTest::newRow("pack: an option from --help")
        << "kestrix-pack" << QStringList{"kestrix-pack", "--sep"} << QStringList{"--separator"};
    QTest::newRow("pack: --delimiter takes a separator")
        << "kestrix-pack" << QStringList{"kestrix-pack", "--delimiter", "t"} << QStringList{"tab"};
    // Counting the empty word as a table would offer Results.csv and ids.txt here.
    QTest::newRow("pack: the value of --na is no table")
        << "kestrix-pack" << QStringList{"kestrix-pack", "out.mdb", "--na", ""} << QStringList{};
}

void tst_Completion::offered() {
    QFETCH(QString, program);
    QFETCH(QStringList, words);
    if (!QFile::exists(kLibrary)) {
        QSKIP("bash-completion is not installed.");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The files stay empty, as completion goes by name. notes.doc is in no expected list and shows
    // that other file types are left out.
    for (const char* name : {"project.mdb", "Results.csv", "ids.txt", "notes.doc"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // QTEST fetches the "expected" column itself, which is why it has no QFETCH above.
    QTEST(Offered(program, words, dir.path()), "expected");
}

QTEST_GUILESS_MAIN(tst_Completion)
#include "tst_Completion.moc"
