/*
 * Turns captions into angle-bracketed keywords, finds a keyword around a caret and swaps keywords
 * for formatted values. MakeKeyword and IsKeywordChar share one alphabet, so the scan in
 * KeyWordOver can recognise what MakeKeyword produces. SubstituteKeywords formats each value
 * through KeywordValueText before putting it in the template. The office details are read from
 * their database row and joined into a single text, which then serves as the value of the last
 * fixed keyword.
 */
#include "adverts/AdvertKeywords.h"
#include "core/Databases.h"
#include "core/TextHelpers.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace {

// The Greek capitals hold a second Υ where Ψ would stand: a Ψ becomes an underscore.
const QString kKeywordLetters = u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΥΩ_ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;

} // namespace

const QStringList& AdvertKeywordCaptions()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QStringList captions = {u"Χώρα"_s,    u"Δήμος"_s,       u"Πόλη"_s,  u"Περιοχή"_s, u"Διάθεση"_s,
                                         u"Είδος"_s,   u"Αρ. Μητρώου"_s, u"τ. μ."_s, u"Τιμή"_s,    u"Στοιχεία γραφείου"_s};
    return captions;
}

QString OfficeKeywordCaption()
{
    // Relies on the office caption standing last in the list: a new fixed caption has to go in
    // before it.
    return AdvertKeywordCaptions().constLast();
}

// "τ. μ." becomes "Τ. Μ.", then "Τ__Μ_" and, with the pair halved, "<Τ_Μ_>". Digits are not among
// the letters, so they turn into underscores too, and captions that differ only there share a
// keyword.
QString MakeKeyword(const QString& caption)
{
    static const std::pair<char16_t, char16_t> accents[] = {{u'Ά', u'Α'}, {u'Έ', u'Ε'}, {u'Ή', u'Η'}, {u'Ί', u'Ι'},
                                                            {u'Ό', u'Ο'}, {u'Ύ', u'Υ'}, {u'Ώ', u'Ω'}};
    QString key;
    key.reserve(caption.size() + 2);
    // One character at a time: a full case mapping would turn "ΐ" into three characters.
    for (QChar c : caption) {
        c = c.toUpper();
        for (const auto& [from, to] : accents)
            if (c == QChar(from))
                c = QChar(to);
        key += kKeywordLetters.contains(c) ? c : QChar(u'_');
    }
    // One pass only: three underscores in a row leave two.
    key.replace(u"__"_s, u"_"_s);
    return u'<' + key + u'>';
}

bool IsKeywordChar(QChar c)
{
    return c == u'<' || c == u'>' || kKeywordLetters.contains(c);
}

// In "x<ΤΙΜΗ>y" with caret 3 the scans stop at offsets 0 and 7, which gives "<ΤΙΜΗ>" and StartPos
// 1. StartPos is written only when a keyword is found.
QString KeyWordOver(const QString& text, qsizetype caret, bool hasSelection, qsizetype& StartPos)
{
    if (caret <= 0 || caret > text.size())
        return {};
    if (text.at(caret - 1) == u'>' && !hasSelection)
        return {};
    qsizetype a = caret - 1;   // the character before the caret, counted from 0
    while (a >= 0 && IsKeywordChar(text.at(a)))
        --a;
    qsizetype b = caret - 1;
    while (b < text.size() && IsKeywordChar(text.at(b)))
        ++b;
    // The token lies between the two characters met, a and b (0-based; -1 and the length at the ends).
    const QString token = text.mid(a + 1, b - a - 1);
    if (token.isEmpty() || !token.startsWith(u'<') || !token.endsWith(u'>'))
        return {};
    StartPos = a + 1;
    return token;
}

QString KeywordValueText(const QVariant& value)
{
    if (IsNull(value))
        return {};
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return locale.toString(value.toLongLong());
    // Seven significant digits, about what a float holds, keep the noise of the widening to double
    // out of the text.
    case QMetaType::Float:
        return locale.toString(double(value.toFloat()), 'g', 7);
    // The 'f' format avoids exponents, and the shortest form drops needless zeros: 120.50 shows as
    // 120.5 with the locale's decimal sign.
    case QMetaType::Double:
        return locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

QString SubstituteKeywords(const QString& templ, const std::vector<std::pair<QString, QVariant>>& keywords)
{
    QString text = templ;
    // The order matters: a value that itself contains a later key has that key replaced as well. A
    // Null value simply takes its keyword out.
    for (const auto& [key, value] : keywords)
        text.replace(key, KeywordValueText(value));
    return TrimBlanks(text);
}

QString KeywordInsertion(const QString& key, bool addSpace, bool addEuro)
{
    const QString blank = addSpace ? u" "_s : QString();
    QString text = key + blank;
    // The literal has to equal what MakeKeyword gives for the price caption. With addSpace off the
    // result is "<ΤΙΜΗ> €".
    if (key == u"<ΤΙΜΗ>"_s && addEuro)
        text += u" €"_s + blank;
    return text;
}

QString OfficeInfoText(const OfficeInfo& info)
{
    const auto text = [](const QVariant& v) { return NullToEmpty(v).toString(); };
    QString result = text(info.person);
    if (!result.isEmpty())
        result += u", "_s;
    result += text(info.name);
    if (!IsNull(info.name))
        result += u'.';
    if (!IsNull(info.address)) {
        if (!result.isEmpty())
            result += u'\n';
        result += text(info.address);
    }
    QString phones;
    if (!IsNull(info.phones))
        phones += u"Τηλ. "_s + text(info.phones);
    // The three blanks are a separator: between two numbers they become ", ", and when one number
    // is absent the trim removes them.
    phones += u"   "_s;
    if (!IsNull(info.fax))
        phones += u"FAX "_s + text(info.fax);
    phones = TrimBlanks(phones).replace(u"   "_s, u", "_s);
    if (!phones.isEmpty())
        result += u' ' + phones;
    const bool hasUrl = !text(info.url).isEmpty();
    if (hasUrl)
        result += QString(u"\nURL: http://"_s + text(info.url)).replace(u"http://http://"_s, u"http://"_s);
    if (!IsNull(info.email))
        result += (hasUrl ? u", "_s : u"\n"_s) + u"Email: "_s + text(info.email);
    return result;
}

QString LoadOfficeInfo()
{
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM info WHERE info_id = 1"_s);
    if (rs->isEOF())
        return {};
    // The fields fill OfficeInfo by position, so their order must follow its members.
    return OfficeInfoText({rs->Fields(u"comp_person"_s), rs->Fields(u"comp_name"_s), rs->Fields(u"comp_address"_s),
                           rs->Fields(u"comp_phones"_s), rs->Fields(u"comp_fax"_s), rs->Fields(u"comp_url"_s),
                           rs->Fields(u"comp_email"_s)});
}
