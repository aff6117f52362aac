#pragma once
// Who celebrates a name day: the matching of first names to the name days of `calendar` (the fixed
// ones come with the diary's schema).

#include "diary/DiarySchema.h"

#include <QString>
#include <QStringList>
#include <vector>

// Who celebrates: a first name celebrates a name day when, both brought to the same capitals without
// accents, the first name begins with the name day's stem (its first letters, without the ending
// that changes with gender and declension).
namespace NameDayMatch {

// Capitals by the simple one-letter mapping (ΐ stays one letter), the accented and diaeresis
// capitals read as their plain letters.
QString NormaliseName(const QString& name);
// The normalised name less its last three letters when it has more than four.
QString NameDayStem(const QString& name);
// The 1-based number of the first stem the first name begins with; 0 when none. An empty stem
// matches nobody.
int IsCelebrating(const QString& firstName, const QStringList& stems);

} // namespace NameDayMatch
