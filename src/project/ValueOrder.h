#pragma once

#include <QStringList>
#include <QStringView>
#include <string>

#include "format/JetType.h"

namespace kestrix {

// The key of a text in the General sort order Jet sorts text by: blanks and punctuation first,
// then digits (as characters: "10" before "9"), then letters; case and accents are ignored
// except to order texts that are otherwise equal (without accent before accented, lower case
// before upper case); hyphens and apostrophes count only after that. Keys compare as bytes
// (std::string's operator<) in the order of their texts.
std::string generalSortKey(QStringView text);

// Sorts the values of one column, as text of a value of `type`, in the order Jet delivers the
// rows of a SELECT DISTINCT: numbers by value, dates by time, Booleans True (-1) before False
// (0), and text in the General sort order.
void sortAsJetDistinct(QStringList& values, JetType type);

}  // namespace kestrix
