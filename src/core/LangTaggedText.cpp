/*
 * Reads, replaces and screens the language elements of one tagged string; the parsing is
 * GetXMLValue's, the building MakeXMLElement's.
 */
#include "core/LangTaggedText.h"
#include "core/ElementStrings.h"

QString GetLangTaggedText(const QString& value, const QString& code)
{
    return GetXMLValue(value, code, ValueKind::Text).toString();
}

QString SetLangTaggedText(const QString& value, const QString& code, const QString& text)
{
    QString result = value;
    // The old element is rebuilt from the text just read, so only copies spelled exactly that way
    // are removed.
    result.remove(MakeXMLElement(code, GetLangTaggedText(value, code)));
    if (!text.isEmpty())
        result += MakeXMLElement(code, text);
    return result;
}

bool IsTaggableText(const QString& text)
{
    return !text.contains(u'<') && !text.contains(u'>');
}

QString UntaggableTextMessage()
{
    return QStringLiteral("Το όνομα δεν μπορεί να περιέχει τους χαρακτήρες \"<\" και \">\".\n"
                          "Παρακαλώ διορθώστε το όνομα.");
}
