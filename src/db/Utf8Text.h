#pragma once

#include <QString>
#include <string_view>

namespace kestrix {

// UTF-8 as a QString, a leading U+FEFF kept: QString::fromUtf8 takes it for a byte-order mark
// and drops it, but in a stored value it is a character of the text.
inline QString utf8Text(std::string_view utf8) {
    constexpr std::string_view kFeff = "\xEF\xBB\xBF";
    if (utf8.substr(0, kFeff.size()) == kFeff) {
        return QChar(0xFEFF) + utf8Text(utf8.substr(kFeff.size()));
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace kestrix
