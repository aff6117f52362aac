#pragma once
// Language-tagged texts: one value holding a name or text in every installed language, as a run of
// "<CODE>text</CODE>" elements (codes such as "GR", "UK"). Texts are stored as typed, neither
// trimmed nor escaped; a language without a text has no element.

#include <QString>

// The text of one language; "" when the value has no element for it (a plain text has none).
QString GetLangTaggedText(const QString& value, const QString& code = QStringLiteral("GR"));
// The value with the text of one language replaced: every copy of its current element goes and the
// new one is appended at the end, unless the new text is empty, which removes the language.
QString SetLangTaggedText(const QString& value, const QString& code, const QString& text);
