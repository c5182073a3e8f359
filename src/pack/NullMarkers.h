#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix::pack {

// Which CSV fields stand for Null: an empty field written without quotes, always, and any
// field written without quotes that is one of the marker words (R writes NA). A quoted field is
// never Null: "" is the empty text and "NA" the text NA.
class NullMarkers {
public:
    // Only the empty unquoted field.
    NullMarkers() = default;
    explicit NullMarkers(std::vector<std::string> words) : words_(std::move(words)) {}
    // What kestrix-pack takes unless told otherwise: the empty field and NA.
    static NullMarkers standard() { return NullMarkers({"NA"}); }

    bool isNull(std::string_view field, bool quoted) const {
        if (quoted) {
            return false;
        }
        if (field.empty()) {
            return true;
        }
        for (const std::string& w : words_) {
            if (field == w) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::string> words_;
};

}  // namespace kestrix::pack
