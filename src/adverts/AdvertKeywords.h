#pragma once
// The keywords of an advertisement template: placeholders such as "<ΤΙΜΗ>" that stand for values of
// the estate. The advertisement editor and the per-type templates share these rules.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

// The captions of the fixed keywords, in the order they are offered and substituted.
const QStringList& AdvertKeywordCaptions();
// The caption of the office-details keyword, the last fixed one.
QString OfficeKeywordCaption();

// The keyword of a caption: upper case, accents off the capitals, every character outside the
// keyword letters an underscore, doubled underscores halved, in angle brackets.
QString MakeKeyword(const QString& caption);
// True for the characters a keyword is made of, its angle brackets included.
bool IsKeywordChar(QChar c);
// The keyword around a caret (counted from 0) in text, or "". StartPos takes the offset of its
// first character. A caret right after a keyword is outside it unless something is selected.
QString KeyWordOver(const QString& text, qsizetype caret, bool hasSelection, qsizetype& StartPos);

// A keyword's value as it goes into the text: numbers in the user's locale without grouping.
QString KeywordValueText(const QVariant& value);
// Every occurrence of each key replaced by its value, in the order given; trimmed of blanks.
QString SubstituteKeywords(const QString& templ, const std::vector<std::pair<QString, QVariant>>& keywords);
// What a click on a keyword puts at the caret.
QString KeywordInsertion(const QString& key, bool addSpace, bool addEuro);

// The office details as one text, from the columns of the office-details row (Null where empty).
struct OfficeInfo
{
    QVariant person, name, address, phones, fax, url, email;
};
QString OfficeInfoText(const OfficeInfo& info);
// The same from the stored office details; "" when there are none.
QString LoadOfficeInfo();
