#pragma once
// Transliteration of Greek names and the font class of a language.

#include <QString>

// The Latin form of a Greek name that the editors propose for the other languages.
QString LatinName(const QString& text);

// The font class a newly installed language of that code takes (0 Greek and Latin, 1 Western,
// 2 Central European, 3 Cyrillic).
qint32 GetLangFontClass(const QString& code);

// The font family of a font class.
QString FontNameOfClass(int fontClass);
