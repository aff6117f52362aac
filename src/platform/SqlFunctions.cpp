/*
 * Gives a SQLite connection a Greek text order and a wildcard match, both also callable from C++.
 * registerSqlFunctions binds two adapters, greekCollation and jetlikeFunc, which hand SQLite's
 * UTF-16 text to GreekCompare and JetLike, so a query and a C++ filter get the same answer.
 * JetLike folds both texts, then likeAt walks them and leaves bracketed sets to matchClass. The
 * only state they share is the collator, built at the first comparison.
 */
#include "platform/SqlFunctions.h"

#include <sqlite3.h>
#include <QCollator>
#include <QLocale>

namespace {

QCollator& greekCollator()
{
    static QCollator c = [] {
        QCollator col(QLocale(QLocale::Greek, QLocale::Greece));
        col.setCaseSensitivity(Qt::CaseInsensitive);
        // Digits compare one by one, so "10" sorts before "9".
        col.setNumericMode(false);
        col.setIgnorePunctuation(false);
        return col;
    }();
    return c;
}

int greekCollation(void*, int la, const void* a, int lb, const void* b)
{
    // SQLite gives lengths in bytes: 6 bytes are 3 UTF-16 units.
    return GreekCompare(QStringView(static_cast<const char16_t*>(a), la / 2),
                        QStringView(static_cast<const char16_t*>(b), lb / 2));
}

bool matchClass(QStringView pat, qsizetype& i, QChar c, bool& ok)
{
    // pat[i] is '['; on return i points after ']'
    qsizetype j = i + 1;
    bool negate = false;
    if (j < pat.size() && pat[j] == QLatin1Char('!')) { negate = true; ++j; }
    bool hit = false;
    bool first = true;
    // A ']' in first place is a member, not the end: "[]a]" takes ']' or 'a'.
    while (j < pat.size() && (pat[j] != QLatin1Char(']') || first)) {
        first = false;
        QChar lo = pat[j];
        // A dash just before the closing bracket stands for itself: "[a-]" takes 'a' or '-'.
        if (j + 2 < pat.size() && pat[j + 1] == QLatin1Char('-') && pat[j + 2] != QLatin1Char(']')) {
            QChar hi = pat[j + 2];
            if (c >= lo && c <= hi) hit = true;
            j += 3;
        } else {
            if (c == lo) hit = true;
            ++j;
        }
    }
    if (j >= pat.size()) { ok = false; return false; }   // unclosed: no match
    i = j + 1;
    ok = true;
    return hit != negate;
}

bool likeAt(QStringView s, qsizetype si, QStringView p, qsizetype pi, int depth)
{
    // Depth grows with each run of stars entered, not with each character.
    if (depth > 10000) return false;
    while (pi < p.size()) {
        const QChar pc = p[pi];
        if (pc == QLatin1Char('*')) {
            while (pi < p.size() && p[pi] == QLatin1Char('*')) ++pi;
            if (pi == p.size()) return true;
            // Tries every length for the star: with "ab" and "*b", k = 0 fails on 'a' and k = 1
            // matches.
            for (qsizetype k = si; k <= s.size(); ++k)
                if (likeAt(s, k, p, pi, depth + 1)) return true;
            return false;
        }
        if (si >= s.size()) return false;
        const QChar sc = s[si];
        if (pc == QLatin1Char('?')) {
            ++pi; ++si;
        } else if (pc == QLatin1Char('#')) {
            if (!sc.isDigit()) return false;
            ++pi; ++si;
        } else if (pc == QLatin1Char('[')) {
            bool ok = true;
            qsizetype j = pi;
            if (!matchClass(p, j, sc, ok) || !ok) return false;
            pi = j; ++si;
        } else {
            if (pc != sc) return false;
            ++pi; ++si;
        }
    }
    // The pattern must use up the whole value: "a" does not match "ab".
    return si == s.size();
}

void jetlikeFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto text = [](sqlite3_value* v) {
        // Must come before the byte count, which is that of the converted UTF-16 text.
        const void* p = sqlite3_value_text16(v);
        return QString(reinterpret_cast<const QChar*>(p), sqlite3_value_bytes16(v) / 2);
    };
    sqlite3_result_int(ctx, JetLike(text(argv[0]), text(argv[1])) ? 1 : 0);
}

} // namespace

int GreekCompare(QStringView a, QStringView b)
{
    const int r = greekCollator().compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool JetLike(const QString& value, const QString& pattern)
{
    const QString s = value.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    return likeAt(s, 0, p, 0, 0);
}

void registerSqlFunctions(sqlite3* db)
{
    sqlite3_create_collation_v2(db, "GREEKCI", SQLITE_UTF16_ALIGNED, nullptr, greekCollation, nullptr);
    sqlite3_create_function_v2(db, "jetlike", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               jetlikeFunc, nullptr, nullptr, nullptr);
}
