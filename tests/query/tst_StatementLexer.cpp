// The one lexer of statement text: what each token is, where it ends, and what a quoted one
// stands for.
#include <QTest>

#include "query/StatementLexer.h"

using namespace kestrix;

namespace {

// The carriage return is left out, and the last row of tokens_data depends on that.
bool isBlank(char32_t c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}
// Everything from 0x80 up counts as a letter, so names such as Größe or 日本 stay in one piece
// without a table of scripts.
bool startsWord(char32_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
// Digits and $ may continue a word but not begin one: b$ is a word, while 1x$ starts with a digit
// and comes out as a number.
bool continuesWord(char32_t c) {
    return startsWord(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

constexpr StatementSyntax kFull{isBlank, startsWord, continuesWord};
// The two flags are positional: first whether comments are recognised, then whether back quotes
// are. kFull leaves both at their defaults, which the rows below show to be on.
constexpr StatementSyntax kNoComments{isBlank, startsWord, continuesWord, false, true};
constexpr StatementSyntax kNoBackQuotes{isBlank, startsWord, continuesWord, true, false};

QString kindName(StatementToken::Kind kind) {
    switch (kind) {
        case StatementToken::Blank:
            return QStringLiteral("blank");
        case StatementToken::Comment:
            return QStringLiteral("comment");
        case StatementToken::Word:
            return QStringLiteral("word");
        case StatementToken::Number:
            return QStringLiteral("number");
        case StatementToken::SingleQuoted:
            return QStringLiteral("single");
        case StatementToken::DoubleQuoted:
            return QStringLiteral("double");
        case StatementToken::BackQuoted:
            return QStringLiteral("back");
        case StatementToken::Bracketed:
            return QStringLiteral("bracket");
        case StatementToken::Symbol:
            return QStringLiteral("symbol");
    }
    // Reached only by a value outside the cases above. With no default label, a compiler that
    // checks enum switches can point out a kind added later.
    return QString();
}

// Every token as "kind:text", with " open" after one that found no closing.
QStringList describe(const QString& text, const StatementSyntax& syntax) {
    QStringList out;
    StatementLexer<char16_t> lexer = lexerOf(text, syntax);
    StatementToken t;
    // Tokens must cover the text without gap or overlap, each beginning where the one before it
    // ended and none empty. A breach returns a message in place of the list, which makes the
    // comparison fail with the offsets and also ends the loop if the lexer stands still.
    qsizetype expectedBegin = 0;
    while (lexer.next(t)) {
        if (t.begin != expectedBegin || t.end <= t.begin) {
            return {QStringLiteral("token at %1..%2 leaves a gap").arg(t.begin).arg(t.end)};
        }
        expectedBegin = t.end;
        out << kindName(t.kind) + u':' + text.mid(t.begin, t.end - t.begin) +
                   (t.closed ? QString() : QStringLiteral(" open"));
    }
    // Catches a lexer that gives up before the end, which the check inside the loop cannot see.
    if (expectedBegin != text.size()) {
        out << QStringLiteral("stopped at %1").arg(expectedBegin);
    }
    return out;
}

}  // namespace

// The rows carry addresses of the constants above, which live as long as the program, so no syntax
// is copied into the table.
Q_DECLARE_METATYPE(const StatementSyntax*)

class tst_StatementLexer : public QObject {
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void significantTokensLeaveOutBlanksAndComments();
    void utf8Offsets_data();
    void utf8Offsets();
    void quotedText_data();
    void quotedText();
};

void tst_StatementLexer::tokens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<const StatementSyntax*>("syntax");
    QTest::addColumn<QStringList>("expected");

    // A run of blanks is one token, as the two after the comma show.
    QTest::newRow("words, blanks, symbols")
        << "SELECT a1,  b$ FROM t" << &kFull
        << QStringList{"word:SELECT", "blank: ", "word:a1",   "symbol:,", "blank:  ",
                       "word:b$",     "blank: ", "word:FROM", "blank: ",  "word:t"};
    QTest::newRow("empty") << "" << &kFull << QStringList{};
    // Inside brackets no quote has a meaning, so an odd one cannot open a string that runs past
    // the closing bracket.
    QTest::newRow("quotes inside brackets")
        << "[a'b\"c`d]x" << &kFull << QStringList{"bracket:[a'b\"c`d]", "word:x"};
    QTest::newRow("brackets and comment marks inside quotes")
        << "'[x]' \"--\" `/*`" << &kFull
        << QStringList{"single:'[x]'", "blank: ", "double:\"--\"", "blank: ", "back:`/*`"};
    QTest::newRow("doubled single quote") << "'it''s'" << &kFull << QStringList{"single:'it''s'"};
    QTest::newRow("doubled double quote")
        << "\"say \"\"hi\"\"\"" << &kFull << QStringList{"double:\"say \"\"hi\"\"\""};
    QTest::newRow("doubled back quote") << "`a``b`" << &kFull << QStringList{"back:`a``b`"};
    QTest::newRow("empty quoted pieces")
        << "''\"\"[]" << &kFull << QStringList{"single:''", "double:\"\"", "bracket:[]"};
    // Unlike quotes, a closing bracket has no doubled form: the name ends at the first one, and
    // the rest is read afresh.
    QTest::newRow("a bracket ends at its first ]")
        << "[a]]b]" << &kFull << QStringList{"bracket:[a]", "symbol:]", "word:b", "symbol:]"};
    QTest::newRow("unterminated string")
        << "x = 'abc" << &kFull
        << QStringList{"word:x", "blank: ", "symbol:=", "blank: ", "single:'abc open"};
    // The two last quotes pair up as one doubled quote, so nothing is left to close the string.
    QTest::newRow("unterminated after a doubled quote")
        << "'ab''" << &kFull << QStringList{"single:'ab'' open"};
    QTest::newRow("unterminated name") << "\"ab" << &kFull << QStringList{"double:\"ab open"};
    QTest::newRow("unterminated bracket")
        << "[abc def" << &kFull << QStringList{"bracket:[abc def open"};
    // The line break is not part of the comment but a blank of its own, and the quote inside the
    // comment opens nothing.
    QTest::newRow("line comment ends before the line break")
        << "a -- c 'x\nb" << &kFull
        << QStringList{"word:a", "blank: ", "comment:-- c 'x", "blank:\n", "word:b"};
    // The end of the text ends a line comment properly, so it is not marked open as a block
    // comment would be.
    QTest::newRow("line comment to the end") << "--x" << &kFull << QStringList{"comment:--x"};
    QTest::newRow("block comment")
        << "a/* 'x\n */b" << &kFull << QStringList{"word:a", "comment:/* 'x\n */", "word:b"};
    QTest::newRow("unterminated block comment")
        << "a /*/" << &kFull << QStringList{"word:a", "blank: ", "comment:/*/ open"};
    QTest::newRow("without comments their marks are symbols")
        << "-- x /*" << &kNoComments << QStringList{"symbol:-", "symbol:-", "blank: ", "word:x",
                                                    "blank: ",  "symbol:/", "symbol:*"};
    QTest::newRow("without back quotes a back quote is a symbol")
        << "`a`" << &kNoBackQuotes << QStringList{"symbol:`", "word:a", "symbol:`"};
    // Each listed pair is one symbol, without blanks around it. The row after this one shows that
    // < followed by ! is no such pair and stays two.
    QTest::newRow("two-character operators")
        << "a<>b<=c>=d==e!=f||g<<h>>i->j" << &kFull
        << QStringList{"word:a",    "symbol:<>", "word:b",    "symbol:<=", "word:c",
                       "symbol:>=", "word:d",    "symbol:==", "word:e",    "symbol:!=",
                       "word:f",    "symbol:||", "word:g",    "symbol:<<", "word:h",
                       "symbol:>>", "word:i",    "symbol:->", "word:j"};
    QTest::newRow("other symbols one by one")
        << "(*).<!" << &kFull
        << QStringList{"symbol:(", "symbol:*", "symbol:)", "symbol:.", "symbol:<", "symbol:!"};
    // A point continues a number but does not begin one, so .5 is a symbol and the number 5. The
    // plus sign ends 12.5e3.
    QTest::newRow("numbers take word characters and points")
        << "12.5e3+1x$ .5" << &kFull << QStringList{"number:12.5e3", "symbol:+", "number:1x$",
                                                    "blank: ",       "symbol:.", "number:5"};
    // The emoji takes two UTF-16 units, and both must stay in the word with the x after them.
    QTest::newRow("non-ASCII names")
        << QString::fromUtf8("Größe [Maß] 日本 \xF0\x9F\x98\x80x") << &kFull
        << QStringList{QString::fromUtf8("word:Größe"),
                       "blank: ",
                       QString::fromUtf8("bracket:[Maß]"),
                       "blank: ",
                       QString::fromUtf8("word:日本"),
                       "blank: ",
                       QString::fromUtf8("word:\xF0\x9F\x98\x80x")};
    QTest::newRow("a blank the syntax does not know is a symbol")
        << "a\rb" << &kFull << QStringList{"word:a", "symbol:\r", "word:b"};
}

void tst_StatementLexer::tokens() {
    QFETCH(QString, text);
    QFETCH(const StatementSyntax*, syntax);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(text, *syntax), expected);
}

// The tokens keep their offsets into the whole text, so mid() still cuts out the right pieces
// after others were dropped. The 'c' must survive because the line comment ends at the line break.
void tst_StatementLexer::significantTokensLeaveOutBlanksAndComments() {
    const QString text = QStringLiteral("a /* x */ b -- y\n'c'");
    const std::vector<StatementToken> tokens = significantTokens(text, kFull);
    QStringList got;
    for (const StatementToken& t : tokens) {
        got << text.mid(t.begin, t.end - t.begin);
    }
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(got, (QStringList{"a", "b", "'c'"}));
}

// In the first row the literal is split before "e x" because e is a hexadecimal digit and would be
// drawn into the escape \x9F. Its ends add up as G, r, two bytes each for ö and ß, and e: 7, then
// the blank at 8 and x at 9.
void tst_StatementLexer::utf8Offsets_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("ends");

    // Byte offsets: the two bytes of "ö" and the four of the emoji stay in their word.
    QTest::newRow("non-ASCII word") << QByteArray(
                                           "Gr\xC3\xB6\xC3\x9F"
                                           "e x")
                                    << QList<int>{7, 8, 9};
    QTest::newRow("four-byte character")
        << QByteArray("\xF0\x9F\x98\x80 [\xC3\xA9]") << QList<int>{4, 5, 9};
    // One quote, two bytes of é and the doubled quote make a single open token that ends at 5.
    QTest::newRow("unterminated quote") << QByteArray("'\xC3\xA9''") << QList<int>{5};
}

void tst_StatementLexer::utf8Offsets() {
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, ends);
    // The lexer reads the bytes in place, so text has to outlive it. Offsets now count bytes,
    // where describe() counts UTF-16 units.
    StatementLexer<char> lexer(std::string_view(text.constData(), std::size_t(text.size())), kFull);
    StatementToken t;
    QList<int> got;
    while (lexer.next(t)) {
        got << int(t.end);
    }
    QCOMPARE(got, ends);
}

void tst_StatementLexer::quotedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("doubled single quote") << "'it''s'"
                                          << "it's";
    QTest::newRow("doubled double quote") << "\"a\"\"b\""
                                          << "a\"b";
    QTest::newRow("doubled back quote") << "`a``b`"
                                        << "a`b";
    // Only the kind of quote that encloses the text is undoubled; a doubled pair of another kind
    // is content.
    QTest::newRow("other quotes stay") << "'a\"\"b'"
                                       << "a\"\"b";
    // Brackets have no doubling, so nothing between them is changed.
    QTest::newRow("bracket as it stands") << "[a''b\"\"c]"
                                          << "a''b\"\"c";
    QTest::newRow("empty") << "''"
                           << "";
    // With no closing quote only the opening one is taken off; cutting a character from the end as
    // well would lose the b.
    QTest::newRow("unterminated") << "'ab"
                                  << "ab";
    QTest::newRow("unterminated after a doubled quote") << "'ab''"
                                                        << "ab'";
    // A lone bracket is both the first and the last character, and must give empty text without
    // reading past the end.
    QTest::newRow("unterminated bracket") << "["
                                          << "";
}

void tst_StatementLexer::quotedText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::vector<StatementToken> tokens = significantTokens(text, kFull);
    // Exactly one token is required before front() is used; a failed comparison returns from the
    // test.
    QCOMPARE(tokens.size(), std::size_t(1));
    QVERIFY(tokens.front().isQuoted());
    // The namespace must be written out: inside this class the bare name finds the test slot
    // quotedText, which takes no arguments.
    QCOMPARE(kestrix::quotedText(text, tokens.front()), expected);
}

QTEST_APPLESS_MAIN(tst_StatementLexer)
#include "tst_StatementLexer.moc"
