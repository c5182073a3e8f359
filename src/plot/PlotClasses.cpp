/*
 * Sorts a figure's points into classes and gives each group its colour and legend entry. A point's
 * row leads to an id, the id to a 64-bit membership mask, and bit k of that mask stands for the
 * class at position k of PlotClasses. With n classes, groups 0 to n-1 are the classes, n means
 * several and n+1 none; the grouping, colour and legend functions all rely on this numbering, so
 * it must change in all of them together.
 */
#include "plot/PlotClasses.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kestrix {

namespace {

// Keeps every class within a 64-bit mask, and the two extra group numbers (at most 63 and 64)
// within a byte.
constexpr int kMaxClasses = 63;

// Colour-blind-safe colours (Okabe and Ito), then a few more that stay apart from them.
constexpr std::uint32_t kPalette[] = {
    0xffd55e00, 0xff0072b2, 0xff009e73, 0xffcc79a7, 0xffe69f00, 0xff56b4e9,
    0xfff0e442, 0xff000000, 0xff882255, 0xff44aa99, 0xff999933, 0xff332288,
};
// Used for all points when there are no classes to tell apart.
constexpr std::uint32_t kOneColour = 0xff1f5fa8;
constexpr std::uint32_t kSeveral = 0xff6b6b6b;
constexpr std::uint32_t kNone = 0xffbdbdbd;

std::uint32_t paletteColour(int slot) {
    // Slots past the end start over: with twelve colours, slot 12 gets the first one again.
    // Negative slots count as 0.
    return kPalette[std::size_t(std::max(slot, 0)) % std::size(kPalette)];
}

}  // namespace

PlotClasses checkedClasses(bool filterMode, const QStringList& classIds,
                           const std::vector<bool>& classChecked, const QStringList& lookupIds,
                           const QStringList& lookupNames) {
    PlotClasses classes;
    if (!filterMode) {
        return classes;
    }
    for (qsizetype i = 0; i < classIds.size() && classes.ids.size() < kMaxClasses; ++i) {
        // A class without an entry in `classChecked` counts as unchecked. Unchecked classes don't
        // use up the limit.
        if (std::size_t(i) >= classChecked.size() || !classChecked[std::size_t(i)]) {
            continue;
        }
        const QString& id = classIds.at(i);
        const qsizetype at = lookupIds.indexOf(id);
        classes.ids << id;
        classes.names << (at >= 0 && at < lookupNames.size() ? lookupNames.at(at) : id);
        // The slot comes from the place in the full lookup, not among the checked classes, so
        // checking or unchecking another class doesn't change this one's colour. Classes the
        // lookup lacks go after it: with 5 lookup ids, an unlisted class at i = 2 gets slot 7.
        classes.colourSlots.push_back(int(at >= 0 ? at : lookupIds.size() + i));
    }
    return classes;
}

// Written as a negated range so that NaN, which fails both comparisons, is refused too. A fraction
// is cut off towards zero, and `key` is left alone on false.
bool membershipKey(double id, std::int64_t& key) {
    // The range first: casting a double beyond int64's range is undefined.
    if (!(id > -9.2e18 && id < 9.2e18)) {
        return false;
    }
    key = std::int64_t(id);
    return true;
}

std::vector<std::uint8_t> pointGroups(std::span<const double> ids, std::span<const int> rows,
                                      const ClassMembership& membership, int classCount) {
    const auto several = std::uint8_t(classCount);
    const auto none = std::uint8_t(classCount + 1);
    std::vector<std::uint8_t> groups(rows.size(), none);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto r = std::size_t(rows[i]);
        std::int64_t key = 0;
        // A negative row turns into a huge unsigned number and is caught here as well, leaving the
        // point in the "none" group.
        if (r >= ids.size() || !membershipKey(ids[r], key)) {
            continue;
        }
        const auto found = membership.find(key);
        if (found == membership.end() || found->second == 0) {
            continue;
        }
        const std::uint64_t mask = found->second;
        // Clearing the lowest set bit leaves something only if there were two or more: 0b0110
        // gives 0b0100, hence several, while 0b0100 gives 0 and its bit position, 2, is the group.
        groups[i] = (mask & (mask - 1)) ? several : std::uint8_t(std::countr_zero(mask));
    }
    return groups;
}

// Keeps the whole mask for each point, in the order of `rows`, where pointGroups reduces it to one
// group; 0 stands for no class or no usable id.
std::vector<std::uint64_t> pointMasks(std::span<const double> ids, std::span<const int> rows,
                                      const ClassMembership& membership) {
    std::vector<std::uint64_t> masks(rows.size(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto r = std::size_t(rows[i]);
        std::int64_t key = 0;
        if (r >= ids.size() || !membershipKey(ids[r], key)) {
            continue;
        }
        if (const auto found = membership.find(key); found != membership.end()) {
            masks[i] = found->second;
        }
    }
    return masks;
}

// Puts a point of several classes into the one with the fewest points, so small classes aren't
// hidden by large ones. If class 0 has 500 points and class 2 has 12, a point with mask 0b101 goes
// to 2. The "several" group is never given out.
std::vector<std::uint8_t> primaryGroups(std::span<const std::uint64_t> masks, int classCount) {
    std::vector<qsizetype> members(std::size_t(std::max(classCount, 0)), 0);
    for (std::uint64_t mask : masks) {
        // Each round drops the lowest set bit, so the loop runs once per class of the point. Bits
        // from classCount up are ignored.
        for (; mask != 0; mask &= mask - 1) {
            if (const int k = std::countr_zero(mask); k < classCount) {
                ++members[std::size_t(k)];
            }
        }
    }
    const auto none = std::uint8_t(classCount + 1);
    std::vector<std::uint8_t> groups(masks.size(), none);
    for (std::size_t i = 0; i < masks.size(); ++i) {
        int best = -1;
        for (std::uint64_t mask = masks[i]; mask != 0; mask &= mask - 1) {
            const int k = std::countr_zero(mask);
            if (k < classCount &&
                (best < 0 || members[std::size_t(k)] < members[std::size_t(best)])) {
                best = k;
            }
        }
        if (best >= 0) {
            groups[i] = std::uint8_t(best);
        }
    }
    return groups;
}

std::vector<LegendEntry> legendFor(const PlotClasses& classes,
                                   std::span<const std::uint8_t> groups) {
    if (classes.isEmpty()) {
        return {};
    }
    const int n = int(classes.ids.size());
    std::vector<qsizetype> counts(std::size_t(n + 2), 0);
    for (const std::uint8_t g : groups) {
        if (g < counts.size()) {
            ++counts[g];
        }
    }
    const std::vector<std::uint32_t> colours = groupColours(classes);
    std::vector<LegendEntry> legend;
    for (int g = 0; g < n + 2; ++g) {
        // A class keeps its entry even with no points, but the "several" and "none" entries appear
        // only when some point needs them.
        if (g >= n && counts[std::size_t(g)] == 0) {
            continue;
        }
        const QString name = g < n    ? classes.names.at(g)
                             : g == n ? QStringLiteral("Several classes")
                                      : QStringLiteral("No class");
        legend.push_back({name, colours[std::size_t(g)], counts[std::size_t(g)]});
    }
    return legend;
}

// The result is indexed by group number and has n + 2 entries. Without classes it still holds two,
// both the single colour, so group 1, which pointGroups then gives every point, has a colour.
std::vector<std::uint32_t> groupColours(const PlotClasses& classes) {
    const int n = int(classes.ids.size());
    std::vector<std::uint32_t> colours;
    for (int g = 0; g < n + 2; ++g) {
        const int slot = g < n && std::size_t(g) < classes.colourSlots.size()
                             ? classes.colourSlots[std::size_t(g)]
                             : g;
        colours.push_back(g < n ? paletteColour(slot) : groupColour(g, n));
    }
    return colours;
}

// Takes a class's colour from its position alone, without the colour slots that groupColours
// follows.
std::uint32_t groupColour(int group, int classCount) {
    if (classCount <= 0) {
        return kOneColour;
    }
    if (group == classCount) {
        return kSeveral;
    }
    if (group > classCount || group < 0) {
        return kNone;
    }
    return paletteColour(group);
}

}  // namespace kestrix
