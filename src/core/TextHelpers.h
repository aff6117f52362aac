#pragma once
// Text helpers every subsystem calls.

#include <QString>
#include <QVariant>

// Upper case with the Greek tonos removed from the capitals, so that pick lists match regardless of
// case and accents. The capitals with diaeresis stay.
QString NormalizeGreek(const QString& text);
// Drops blanks (not tabs, not line breaks) from both ends.
QString TrimBlanks(const QString& text);
// Drops blanks (not tabs) and line breaks from both ends. A lone CR is not a line break.
QString TrimLines(const QString& text);
// The values that are not empty after trimming their blanks, joined by ", ". Null counts as "".
QString JoinNonEmpty(const QVariantList& values);
// A value put into a printed page: shown as text, never read as markup, its line breaks kept.
QString HtmlText(const QString& text);
// A value put into a tooltip. Qt reads a tooltip as markup once it looks like some, so a value
// holding a tag would draw it (a picture from a local file, too); this one shows it as it stands.
QString PlainTip(const QString& text);
