#include "project/ValueOrder.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "db/Collations.h"
#include "format/JetOrder.h"

namespace kestrix {

namespace {

// Punctuation and symbols of ASCII in the order the General sort order gives them.
constexpr char kSymbolOrder[] = " !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";

enum Group : std::uint32_t { kSymbol = 1, kDigit = 2, kLetter = 3 };

bool isIgnored(char32_t c) {
    return c == u'\'' || c == u'-' || c == 0x00AD || c == 0x2010 || c == 0x2011;
}

// The key is built level by level: the characters' groups and base values, then their
// accents, then their case, then the text itself as the last word.
class KeyBuilder {
public:
    void add(char32_t c) {
        if (isIgnored(c)) {
            return;
        }
        if (c < 0x80) {
            addAscii(c);
        } else if (QChar::isMark(c)) {
            if (!marks_.empty() && marks_.back() == 0) {
                marks_.back() = c;
            }
        } else if (!addExpansion(c)) {
            addOther(c);
        }
    }

    // The key of the characters added; the builder is empty again afterwards.
    std::string finish(QStringView text) {
        std::string& key = primary_;
        key.reserve(key.size() + marks_.size() * 4 + upper_.size() + 3 +
                    std::size_t(text.size()) * 2);
        key.push_back('\0');
        // An accent after no accent; prefix-free, so entries stay in step.
        for (const char32_t mark : marks_) {
            if (mark == 0) {
                key.push_back('\1');
            } else {
                key.push_back('\2');
                put24(key, mark);
            }
        }
        key.push_back('\0');
        key += upper_;
        key.push_back('\0');
        for (const QChar c : text) {
            key.push_back(char(c.unicode() >> 8));
            key.push_back(char(c.unicode() & 0xFF));
        }
        std::string done = key;
        primary_.clear();
        marks_.clear();
        upper_.clear();
        return done;
    }

private:
    // Three bytes, highest first; the group keeps the first byte above 0, the level separator.
    static void put24(std::string& out, std::uint32_t v) {
        out.push_back(char((v >> 16) & 0xFF));
        out.push_back(char((v >> 8) & 0xFF));
        out.push_back(char(v & 0xFF));
    }

    void element(Group group, std::uint32_t value, char32_t mark, bool upper) {
        put24(primary_, (std::uint32_t(group) << 21) | value);
        marks_.push_back(mark);
        upper_.push_back(upper ? '\2' : '\1');
    }

    void addAscii(char32_t c) {
        if (c >= u'0' && c <= u'9') {
            element(kDigit, c - u'0', 0, false);
        } else if (c >= u'a' && c <= u'z') {
            element(kLetter, c, 0, false);
        } else if (c >= u'A' && c <= u'Z') {
            element(kLetter, c + 32, 0, true);
        } else if (c < 0x20 && !QChar::isSpace(c)) {
            // Control characters weigh nothing but in the last word.
        } else {
            const char* at = std::char_traits<char>::find(kSymbolOrder, sizeof kSymbolOrder - 1,
                                                          QChar::isSpace(c) ? ' ' : char(c));
            element(kSymbol, at ? std::uint32_t(at - kSymbolOrder + 1) : 0x100 + c, 0, false);
        }
    }

    // Letters the General order spells out as two.
    bool addExpansion(char32_t c) {
        static const struct {
            char32_t letter;
            char first, second;
        } kExpansions[] = {{0x00DF, 's', 's'}, {0x1E9E, 'S', 'S'}, {0x00E6, 'a', 'e'},
                           {0x00C6, 'A', 'E'}, {0x0153, 'o', 'e'}, {0x0152, 'O', 'E'}};
        for (const auto& e : kExpansions) {
            if (e.letter == c) {
                addAscii(char32_t(e.first));
                addAscii(char32_t(e.second));
                return true;
            }
        }
        return false;
    }

    void addOther(char32_t c) {
        // A letter with accents weighs as its base letter; its first accent orders it after.
        char32_t base = c;
        char32_t mark = 0;
        while (QChar::decompositionTag(base) == QChar::Canonical) {
            const QString parts = QChar::decomposition(base);
            const char32_t first = parts.at(0).isHighSurrogate() && parts.size() > 1
                                       ? QChar::surrogateToUcs4(parts.at(0), parts.at(1))
                                       : parts.at(0).unicode();
            const qsizetype rest = QChar::requiresSurrogates(first) ? 2 : 1;
            if (rest >= parts.size() || !QChar::isMark(parts.at(rest).unicode())) {
                break;
            }
            mark = parts.at(rest).unicode();
            base = first;
        }
        if (QChar::isDigit(base)) {
            element(kDigit, std::uint32_t(QChar::digitValue(base)), mark, false);
        } else if (QChar::isLetter(base)) {
            element(kLetter, QChar::toCaseFolded(base), mark,
                    QChar::isUpper(base) || QChar::isTitleCase(base));
        } else if (QChar::isSpace(base)) {
            addAscii(u' ');
        } else {
            element(kSymbol, 0x100 + base, mark, false);
        }
    }

    std::string primary_;
    std::vector<char32_t> marks_;  // per element: its first accent, or 0
    std::string upper_;
};

}  // namespace

std::string generalSortKey(QStringView text) {
    // One builder a thread: its buffers are reused from key to key.
    thread_local KeyBuilder builder;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            builder.add(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            builder.add(c.unicode());
        }
    }
    return builder.finish(text);
}

namespace {

// The values' indexes in the order of `less` over keys made once a value; equal keys keep the
// order the engine gave.
template <typename Key, typename Less>
std::vector<qsizetype> orderBy(const QStringList& values, Key (*keyOf)(const QString&), Less less) {
    std::vector<Key> keys;
    keys.reserve(size_t(values.size()));
    for (const QString& v : values) {
        keys.push_back(keyOf(v));
    }
    std::vector<qsizetype> order(size_t(values.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return less(keys[size_t(a)], keys[size_t(b)]);
    });
    return order;
}

std::string textKey(const QString& v) {
    return generalSortKey(v);
}

double numberKey(const QString& v) {
    return v.toDouble();
}

std::string decimalKey(const QString& v) {
    return v.toStdString();
}

double booleanKey(const QString& v) {
    return booleanRank(v == u"True");
}

// A time alone is a time of 1899-12-30, Jet's day 0; dates are written year first.
std::string dateKey(const QString& v) {
    const std::string text = v.toStdString();
    return v.contains(u'-') ? text : "1899-12-30 " + text;
}

std::vector<qsizetype> orderFor(const QStringList& values, JetType type) {
    switch (jetOrderOf(type)) {
        case JetOrder::Number:
            return orderBy(values, numberKey, std::less<double>());
        case JetOrder::ExactDecimal:
            return orderBy(values, decimalKey, [](const std::string& a, const std::string& b) {
                return Collations::compareDecimal(a, b) < 0;
            });
        case JetOrder::Boolean:
            return orderBy(values, booleanKey, std::less<double>());
        case JetOrder::DateTime:
            return orderBy(values, dateKey, std::less<std::string>());
        case JetOrder::Text:
            break;
    }
    return orderBy(values, textKey, std::less<std::string>());
}

}  // namespace

void sortAsJetDistinct(QStringList& values, JetType type) {
    const std::vector<qsizetype> order = orderFor(values, type);
    QStringList sorted;
    sorted.reserve(values.size());
    for (const qsizetype i : order) {
        sorted << values.at(i);
    }
    values = std::move(sorted);
}

}  // namespace kestrix
