#include "pack/PackOptions.h"

#include <QCommandLineParser>
#include <optional>
#include <utility>

#include "pack/PackError.h"

namespace kestrix::pack {

namespace {

// Latin-1 gives every byte a character of its own, so values come back byte for byte whatever
// the encoding of the file names.
QString toQt(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}
std::string fromQt(const QString& s) {
    const QByteArray bytes = s.toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// --help, -h or --version before the end of the options, whichever comes first: it is answered
// whatever else the command line holds.
std::optional<PackOptions::Action> requested(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") {
            break;
        }
        if (a == "--help" || a == "-h") {
            return PackOptions::Action::Help;
        }
        if (a == "--version") {
            return PackOptions::Action::Version;
        }
    }
    return std::nullopt;
}

// The options that take a value, and what the value is; --na and --delimiter are other names of
// --null and --separator.
constexpr std::pair<const char*, const char*> kValueOptions[] = {{"--type", "TABLE.COLUMN=TYPE"},
                                                                 {"--null", "TEXT"},
                                                                 {"--na", "TEXT"},
                                                                 {"--separator", "SEP"},
                                                                 {"--delimiter", "SEP"}};

// The --separator value: a single character other than a quote, a line break, a letter or a
// digit, or the word tab.
char separatorFrom(const std::string& text) {
    if (text == "tab" || text == "\\t") {
        return '\t';
    }
    const auto isLetterOrDigit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    if (text.size() != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r' ||
        static_cast<unsigned char>(text[0]) >= 0x80 || isLetterOrDigit(text[0])) {
        throw PackError::input("--separator " + text +
                               ": expected one character, such as , or ;, or the word tab");
    }
    return text[0];
}

// QCommandLineParser would also take -force, --force=1 or --h, and words its refusals in its
// own way; options are taken only as written in the help, and refused with these messages.
void checkSpelling(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            return;
        }
        bool takesValue = false;
        for (const auto& [name, value] : kValueOptions) {
            if (a == name) {
                if (i + 1 >= args.size()) {
                    throw PackError::input(std::string(name) + " needs " + value);
                }
                ++i;
                takesValue = true;
            } else if (a.rfind(std::string(name) + "=", 0) == 0) {
                takesValue = true;
            }
        }
        if (!takesValue && a != "--force" && a.size() > 1 && a[0] == '-') {
            throw PackError::input("unknown option " + a);
        }
    }
}

}  // namespace

PackOptions PackOptions::parse(const std::vector<std::string>& args) {
    PackOptions options;
    if (const auto action = requested(args)) {
        options.action = *action;
        return options;
    }
    checkSpelling(args);
    QCommandLineParser parser;
    const QCommandLineOption force(QStringLiteral("force"));
    const QCommandLineOption type(QStringLiteral("type"), QString(),
                                  QStringLiteral("TABLE.COLUMN=TYPE"));
    const QCommandLineOption null(QStringList{QStringLiteral("null"), QStringLiteral("na")},
                                  QString(), QStringLiteral("TEXT"));
    const QCommandLineOption separator(
        QStringList{QStringLiteral("separator"), QStringLiteral("delimiter")}, QString(),
        QStringLiteral("SEP"));
    parser.addOptions({force, type, null, separator});
    QStringList arguments{QStringLiteral("kestrix-pack")};
    for (const std::string& a : args) {
        arguments << toQt(a);
    }
    if (!parser.parse(arguments)) {
        throw PackError::input(fromQt(parser.errorText()));
    }
    options.force = parser.isSet(force);
    for (const QString& t : parser.values(type)) {
        options.types.push_back(fromQt(t));
    }
    if (parser.isSet(null)) {
        options.nulls.emplace();
        for (const QString& n : parser.values(null)) {
            options.nulls->push_back(fromQt(n));
        }
    }
    if (parser.isSet(separator)) {
        const QStringList given = parser.values(separator);
        options.separator = separatorFrom(fromQt(given.last()));
    }
    for (const QString& p : parser.positionalArguments()) {
        options.positional.push_back(fromQt(p));
    }
    return options;
}

}  // namespace kestrix::pack
