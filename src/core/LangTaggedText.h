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

// Whether a name can be stored in the tagged form: "<" and ">" would open or close elements of their
// own, so partners and the web site would read another name, or none.
bool IsTaggableText(const QString& text);
// The message that refuses a name holding either character.
QString UntaggableTextMessage();
