/*
 * Turns Greek names into Latin letters and maps language codes to font classes and classes to font
 * families. LatinName passes the text through StripAccents, GreekToLatin and ProperCase in that
 * order, since the replacement rules know only lower-case letters without accents.
 */
#include "catalogues/LanguageScripts.h"
#include "core/Settings.h"

namespace {

QString StripAccents(const QString& text)
{
    QString s = text.toLower();
    // The two strings pair up by position and must keep equal lengths. Letters with a diaeresis
    // stay, so "αϊ" is not read as the pair "αι" later.
    static const QString accented = QStringLiteral("άέήίόύώ");
    static const QString plain = QStringLiteral("αεηιουω");
    for (QChar& c : s) {
        const qsizetype i = accented.indexOf(c);
        if (i >= 0)
            c = plain.at(i);
    }
    return s;
}

QString GreekToLatin(QString s)
{
    static const std::pair<const char*, const char*> rules[] = {
        {"θ", "th"}, {"ψ", "ps"}, {"γγ", "g"}, {"γκ", "g"}, {"τζ", "j"}, {"τσ", "ch"},
        {"ντ", "d"}, {"μπ", "b"}, {"αι", "a"}, {"ει", "i"}, {"οι", "i"}};
    // Pairs go before single letters, or "γγ" would become "gg" instead of "g".
    for (const auto& [greek, latin] : rules)
        s.replace(QString::fromUtf8(greek), QString::fromUtf8(latin));

    // The added space lets the word-start rules match the first word too: "ηρακλειο" becomes
    // "heraklio", while an η inside a word becomes "i".
    s.prepend(u' ');
    s.replace(QStringLiteral(" η"), QStringLiteral(" he"));
    s.replace(QStringLiteral(".η"), QStringLiteral(".he"));
    s.replace(QStringLiteral(" χ"), QStringLiteral(" ch"));
    s.replace(QStringLiteral(".χ"), QStringLiteral(".ch"));
    s = s.trimmed();

    static const QString from = QStringLiteral("αβγδεζηιϊκλμνξοωπρσςτυϋφχ");
    static const QString to = QStringLiteral("avgdeziiiklmnxooprsstuufh");
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const qsizetype i = from.indexOf(c);
        // Characters outside the table, such as digits and Latin letters already placed, pass
        // through unchanged.
        out += i >= 0 ? to.at(i) : c;
    }
    return out;
}

// One character at a time: QString::toUpper applies full case mapping and turns ΐ into three.
QString ProperCase(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (i == 0 || text.at(i - 1) == u' ' || text.at(i - 1) == u'.')
            out[i] = text.at(i).toUpper();
    }
    return out;
}

}

QString LatinName(const QString& text)
{
    if (text.isEmpty())
        return {};
    return ProperCase(GreekToLatin(StripAccents(text)));
}

qint32 GetLangFontClass(const QString& code)
{
    if (code == u"GR" || code == u"UK")
        return 0;
    if (code == u"IT" || code == u"ES")
        return 1;
    if (code == u"DE" || code == u"AN" || code == u"FR")
        return 2;
    if (code == u"RU")
        return 3;
    if (code == u"UD")
        return settings().CustomLanguageFont;
    return 0;
}

QString FontNameOfClass(int fontClass)
{
    switch (fontClass) {
    case 1: return QStringLiteral("Arial");
    case 2: return QStringLiteral("Arial CE");
    case 3: return QStringLiteral("Arial CYR");
    // Class 0 and every class without a case of its own end here.
    default: return QStringLiteral("Arial Greek");
    }
}
