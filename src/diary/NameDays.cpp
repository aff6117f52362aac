#include "diary/NameDays.h"

#include <QString>

namespace NameDayMatch {

QString NormaliseName(const QString& name)
{
    // Names typed on Linux may arrive decomposed (a letter and a combining accent).
    QString text = name.normalized(QString::NormalizationForm_C);
    for (QChar& c : text) {
        c = c.toUpper();
        switch (c.unicode()) {
        case u'\u0386': c = u'\u0391'; break;   // Ά
        case u'\u0388': c = u'\u0395'; break;   // Έ
        case u'\u0389': c = u'\u0397'; break;   // Ή
        case u'\u038A': case u'\u03AA': c = u'\u0399'; break;   // Ί Ϊ
        case u'\u038C': c = u'\u039F'; break;   // Ό
        case u'\u038E': case u'\u03AB': c = u'\u03A5'; break;   // Ύ Ϋ
        case u'\u038F': c = u'\u03A9'; break;   // Ώ
        default: break;
        }
    }
    return text;
}

QString NameDayStem(const QString& name)
{
    const QString normal = NormaliseName(name);
    return normal.size() > 4 ? normal.chopped(3) : normal;
}

int IsCelebrating(const QString& firstName, const QStringList& stems)
{
    const QString normal = NormaliseName(firstName);
    for (int i = 0; i < stems.size(); ++i)
        if (!stems.at(i).isEmpty() && normal.startsWith(stems.at(i)))
            return i + 1;
    return 0;
}

} // namespace NameDayMatch
