#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace kestrix {

// The classes that colour a figure: those the search checked, in list order (at most 63).
struct PlotClasses {
    QStringList ids;    // ClassID, the flag columns of Class-Indicator
    QStringList names;  // ClassNames, for the legend
    // Each class's colour, by its place in the project's class list, so that a class keeps its
    // colour whichever classes are checked; empty: by the place in `ids`.
    std::vector<int> colourSlots = {};

    bool isEmpty() const { return ids.isEmpty(); }
};

// The checked classes of a filtered search, with their names from the class lookup (the id
// where the lookup has none) and their colours by their place in it; none for a
// sequence-specific search.
PlotClasses checkedClasses(bool filterMode, const QStringList& classIds,
                           const std::vector<bool>& classChecked, const QStringList& lookupIds,
                           const QStringList& lookupNames);

// The classes of each row ID: bit k set when the row is a member (flag value 1) of class k.
using ClassMembership = std::unordered_map<std::int64_t, std::uint64_t>;

// The membership key of a row ID: its whole part; false for NaN, an infinity or an ID beyond
// what a 64-bit key holds, which is no member of any class.
bool membershipKey(double id, std::int64_t& key);

// The colour group of each point, from its row's ID (NaN when unknown): k for the rows of class
// k alone, classes.size() for rows of several checked classes, classes.size() + 1 for rows
// of none (or whose ID is not known).
std::vector<std::uint8_t> pointGroups(std::span<const double> ids, std::span<const int> rows,
                                      const ClassMembership& membership, int classCount);

// The classes of each point, from its row's ID (NaN when unknown): bit k set when the row is
// a member of class k.
std::vector<std::uint64_t> pointMasks(std::span<const double> ids, std::span<const int> rows,
                                      const ClassMembership& membership);

// The colour group of each point from its classes: k for a point of class k alone; a point of
// several classes takes the one of them with the fewest points, the earlier on a tie, so that
// a small class is never hidden in a larger one; classCount + 1 for a point of none.
std::vector<std::uint8_t> primaryGroups(std::span<const std::uint64_t> masks, int classCount);

// One line of a legend.
struct LegendEntry {
    QString name;
    std::uint32_t argb = 0;
    qsizetype count = 0;
};

// The legend of the groups that have points: the classes in order, then "Several classes",
// then "No class"; a figure without classes has none.
std::vector<LegendEntry> legendFor(const PlotClasses& classes,
                                   std::span<const std::uint8_t> groups);

// The colour of a group (0xAARRGGBB): a fixed palette for classes, grey for several, light grey
// for none; one blue for every point when there are no classes.
std::uint32_t groupColour(int group, int classCount);

// The colours of the groups of `classes` (classCount + 2 of them, as groupColour orders them),
// each class's by its slot.
std::vector<std::uint32_t> groupColours(const PlotClasses& classes);

}  // namespace kestrix
