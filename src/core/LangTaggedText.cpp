#include "core/LangTaggedText.h"
#include "core/ElementStrings.h"

QString GetLangTaggedText(const QString& value, const QString& code)
{
    return GetXMLValue(value, code, 1).toString();
}

QString SetLangTaggedText(const QString& value, const QString& code, const QString& text)
{
    QString result = value;
    result.remove(MakeXMLElement(code, GetLangTaggedText(value, code)));
    if (!text.isEmpty())
        result += MakeXMLElement(code, text);
    return result;
}
