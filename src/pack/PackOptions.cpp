#include "pack/PackOptions.h"

#include <QCommandLineParser>
#include <optional>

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

// QCommandLineParser would also take -force, --force=1 or --h, and words its refusals in its
// own way; options are taken only as written in the help, and refused with these messages.
void checkSpelling(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            return;
        }
        if (a == "--type") {
            if (i + 1 >= args.size()) {
                throw PackError::input("--type needs TABLE.COLUMN=TYPE");
            }
            ++i;
        } else if (a != "--force" && a.rfind("--type=", 0) != 0 && a.size() > 1 && a[0] == '-') {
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
    parser.addOptions({force, type});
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
    for (const QString& p : parser.positionalArguments()) {
        options.positional.push_back(fromQt(p));
    }
    return options;
}

}  // namespace kestrix::pack
