#include "pack/IndexKey.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "format/JetTextCodec.h"
#include "pack/GeneralSortOrder.h"
#include "pack/PackError.h"

namespace kestrix::pack {

namespace {

constexpr uint8_t kAscending = 0x7F;
constexpr uint8_t kEndOfSection = 0x01;
constexpr uint8_t kEndOfKey = 0x00;
constexpr uint8_t kPlainDiacritic = 0x02;
// Ends the kana section of a text that holds kana.
constexpr uint8_t kKanaEnd[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};

// The code point starting at text[i], a surrogate pair taken whole.
char32_t codePointAt(const std::u16string& text, size_t i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    return c;
}

}  // namespace

void IndexKey::appendLong(std::vector<uint8_t>& key, int32_t value) {
    // Big-endian with the sign bit flipped, so that byte order is numeric order.
    const uint32_t v = uint32_t(value) ^ 0x80000000u;
    key.push_back(kAscending);
    key.push_back(uint8_t(v >> 24));
    key.push_back(uint8_t(v >> 16));
    key.push_back(uint8_t(v >> 8));
    key.push_back(uint8_t(v));
}

std::optional<std::string> IndexKey::unsortable(std::string_view utf8) {
    const std::u16string text = JetTextCodec::toUtf16(utf8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (!GeneralSortOrder::entry(text[i])) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", unsigned(codePointAt(text, i)));
            return std::string("it holds ") + name +
                   ", which has no place in Access's General sort order";
        }
    }
    return std::nullopt;
}

void IndexKey::appendText(std::vector<uint8_t>& key, std::string_view utf8) {
    // The weights come first; after them, each in a section of its own: one diacritic for each
    // weighted character, an empty case section (General sort order ignores case), the marks
    // of small kana, and the punctuation that has no weight, with its position.
    if (const auto problem = unsortable(utf8)) {
        throw PackError::input("\"" + std::string(utf8) + "\": " + *problem);
    }
    key.push_back(kAscending);
    std::vector<uint8_t> diacritics, kana, punctuation;
    const std::vector<uint8_t> caseSection;
    bool anyKana = false;
    uint32_t weighted = 0;
    const std::u16string text = JetTextCodec::toUtf16(utf8);
    for (const char16_t c : text) {
        const std::optional<SortEntry> e = GeneralSortOrder::entry(c);
        switch (e->kind) {
            case SortEntry::Kind::Ignored:
                break;
            case SortEntry::Kind::Punctuation: {
                const uint32_t position = 0x8000 + 7 + 4 * weighted;
                punctuation.insert(punctuation.end(),
                                   {uint8_t(position >> 8), uint8_t(position), 0x06, e->value});
                break;
            }
            case SortEntry::Kind::Mark:
                // Diacritic weights add up, so a letter followed by its accent keys like the
                // accented letter.
                if (diacritics.empty()) {
                    diacritics.push_back(e->value);
                } else {
                    diacritics.back() =
                        uint8_t(std::min(0xFF, diacritics.back() + e->value - kPlainDiacritic));
                }
                break;
            case SortEntry::Kind::Weighted:
                key.insert(key.end(), e->weights, e->weights + e->weightCount);
                if (e->diacriticCount == 0) {
                    diacritics.push_back(kPlainDiacritic);
                } else {
                    diacritics.insert(diacritics.end(), e->diacritics,
                                      e->diacritics + e->diacriticCount);
                }
                if (e->kana) {
                    anyKana = true;
                    if (e->kanaMark != 0) {
                        kana.push_back(e->kanaMark);
                    }
                }
                ++weighted;
                break;
        }
    }
    while (!diacritics.empty() && diacritics.back() == kPlainDiacritic) {
        diacritics.pop_back();
    }
    if (anyKana) {
        kana.insert(kana.end(), std::begin(kKanaEnd), std::end(kKanaEnd));
    }
    // Empty sections at the end are left out with their separators.
    const std::vector<uint8_t>* sections[] = {&diacritics, &caseSection, &kana, &punctuation};
    size_t used = std::size(sections);
    while (used > 0 && sections[used - 1]->empty()) {
        --used;
    }
    key.push_back(kEndOfSection);
    for (size_t s = 0; s < used; ++s) {
        if (s > 0) {
            key.push_back(kEndOfSection);
        }
        key.insert(key.end(), sections[s]->begin(), sections[s]->end());
    }
    key.push_back(kEndOfKey);
}

}  // namespace kestrix::pack
