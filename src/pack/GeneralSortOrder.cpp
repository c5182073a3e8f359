/*
 * Looks up the sort weights of a character in a table kept as text. The first call of entry() has
 * TableReader turn the text into runs, which stay in memory for later calls; each call then finds
 * the run holding the character and computes its weights from those of the run's first character.
 * The runs must stand in the text in ascending order without overlap, as the binary search relies
 * on it.
 */
#include "pack/GeneralSortOrder.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kestrix::pack {

namespace {

// Consecutive characters whose weights advance by `step` from the first one's.
struct Run {
    char16_t first = 0;
    char16_t last = 0;
    uint8_t step = 0;
    SortEntry entry;
};

class TableReader {
public:
    explicit TableReader(std::string_view text) : text_(text) {}

    std::vector<Run> runs() {
        std::vector<Run> out;
        while (skipBlanks()) {
            Run run;
            run.first = char16_t(number(4));
            run.last = run.first;
            if (take('-')) {
                run.last = char16_t(number(4));
            }
            // The sign after the range picks the kind. After = the optional parts must come in the
            // order +, / and ^; a / with no = before it makes a mark instead. Without + the step
            // stays 0 and the whole range shares one set of weights. For instance,
            // 0041-0043=10FE+2 would cover three characters whose weights lie 2 apart.
            SortEntry& e = run.entry;
            if (take('=')) {
                e.kind = SortEntry::Kind::Weighted;
                e.weightCount = bytes(e.weights, 4);
                if (take('+')) {
                    run.step = uint8_t(number(1));
                }
                if (take('/')) {
                    e.diacriticCount = bytes(e.diacritics, 2);
                }
                if (take('^')) {
                    e.kana = true;
                    uint8_t mark[1] = {};
                    e.kanaMark = bytes(mark, 1) ? mark[0] : 0;
                }
            } else if (take('/')) {
                e.kind = SortEntry::Kind::Mark;
                e.value = uint8_t(number(2));
            } else if (take('!')) {
                e.kind = SortEntry::Kind::Punctuation;
                e.value = uint8_t(number(2));
            } else if (!take('.')) {
                throw std::logic_error("general sort table: bad entry at " + std::to_string(at_));
            }
            out.push_back(run);
        }
        return out;
    }

private:
    bool skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n')) {
            ++at_;
        }
        return at_ < text_.size();
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    int digit() const {
        // Past the end a blank stands in, which is no digit, so a number stops at the end of the
        // text.
        const char c = at_ < text_.size() ? text_[at_] : ' ';
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }
    // Up to `most` hex digits, at least one.
    uint32_t number(int most) {
        uint32_t v = 0;
        int n = 0;
        for (; n < most && digit() >= 0; ++n, ++at_) {
            v = v * 16 + uint32_t(digit());
        }
        if (n == 0) {
            throw std::logic_error("general sort table: number expected at " + std::to_string(at_));
        }
        return v;
    }
    // Hex byte pairs into `out`, at most `most`; returns how many.
    uint8_t bytes(uint8_t* out, uint8_t most) {
        uint8_t n = 0;
        while (n < most && digit() >= 0) {
            out[n++] = uint8_t(number(2));
        }
        return n;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// Advances weights by `count` places: each byte is a digit from 02 to FF.
void advance(SortEntry& e, uint32_t count) {
    // Counts in base 254 from the last byte: 10 FE advanced by 2 gives 252 + 2 = 254, so the last
    // byte becomes 02 and 1 is carried, making 11 02.
    for (int i = e.weightCount - 1; i >= 0 && count > 0; --i) {
        const uint32_t digit = e.weights[i] - 2u + count;
        e.weights[i] = uint8_t(2 + digit % 254);
        count = digit / 254;
    }
}

}  // namespace

std::optional<SortEntry> GeneralSortOrder::entry(char16_t c) {
    static const std::vector<Run> runs = TableReader(table()).runs();
    const auto after = std::upper_bound(runs.begin(), runs.end(), c,
                                        [](char16_t x, const Run& r) { return x < r.first; });
    // The run before after is the last one starting at or below c. It may still end short of c,
    // and a character in such a gap has no entry.
    if (after == runs.begin() || std::prev(after)->last < c) {
        return std::nullopt;
    }
    const Run& run = *std::prev(after);
    SortEntry e = run.entry;
    advance(e, uint32_t(run.step) * uint32_t(c - run.first));
    return e;
}

}  // namespace kestrix::pack
