#include "pack/IndexKey.h"

#include <string>

#include "format/JetTextCodec.h"

namespace kestrix::pack {

namespace {

// General sort order weights of the letters a..z (case does not count).
constexpr uint8_t kLetterWeights[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                        0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                        0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
constexpr uint8_t kAscending = 0x7F;
constexpr uint8_t kEndOfSection = 0x01;
constexpr uint8_t kEndOfKey = 0x00;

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

void IndexKey::appendText(std::vector<uint8_t>& key, std::string_view utf8, bool* exact) {
    key.push_back(kAscending);
    // Hyphens and apostrophes write no weight of their own; each is recorded after the
    // weights with its position.
    std::vector<uint8_t> marks;
    const std::u16string text = JetTextCodec::toUtf16(utf8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 'a' && c <= 'z') {
            key.push_back(kLetterWeights[c - 'a']);
        } else if (c >= 'A' && c <= 'Z') {
            key.push_back(kLetterWeights[c - 'A']);
        } else if (c >= '0' && c <= '9') {
            key.push_back(uint8_t(0x36 + 2 * (c - '0')));
        } else if (c == ' ') {
            key.push_back(0x07);
        } else if (c == '_') {
            key.push_back(0x2B);
            key.push_back(0x03);
        } else if (c == '-' || c == '\'') {
            marks.push_back(0x80);
            marks.push_back(uint8_t(0x07 + 2 * i));
            marks.push_back(0x06);
            marks.push_back(c == '-' ? 0x82 : 0x80);
        } else {
            // No known weight: a stand-in that keeps the keys distinct and ordered.
            *exact = false;
            key.push_back(0x79);
            key.push_back(uint8_t(c >> 8));
            key.push_back(uint8_t(c));
        }
    }
    key.push_back(kEndOfSection);
    if (!marks.empty()) {
        key.push_back(kEndOfSection);  // no diacritics
        key.push_back(kEndOfSection);
        key.push_back(kEndOfSection);
        key.insert(key.end(), marks.begin(), marks.end());
    }
    key.push_back(kEndOfKey);
}

}  // namespace kestrix::pack
