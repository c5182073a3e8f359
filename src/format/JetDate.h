#pragma once

#include <chrono>

namespace kestrix {

// Jet keeps a date and time as a double: the days since 1899-12-30, the time of day as the
// fraction.
constexpr std::chrono::sys_days kJetDayZero{std::chrono::year{1899} / std::chrono::December / 30};
using JetDays = std::chrono::duration<double, std::chrono::days::period>;

}  // namespace kestrix
