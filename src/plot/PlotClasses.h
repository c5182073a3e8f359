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

    bool isEmpty() const { return ids.isEmpty(); }
};

// The checked classes of a filtered search, with their names from the class lookup (the id
// where the lookup has none); none for a sequence-specific search.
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

}  // namespace kestrix
