#include "platform/engines/SqlFunctions.h"
#include "platform/engines/Database.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <QList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Greek, case ignored, accents and signs kept, digits one by one: as Qt's collator of the Greek
// locale set to ignore case makes it. Asked directly, it also gives a sort's keys into storage
// the sort provides, where Qt's would take two blocks of the heap for each.
const UCollator* greekCollator()
{
    static const UCollator* const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("el_GR", &status);
        if (U_FAILURE(status))
            return static_cast<UCollator*>(nullptr);
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        return c;
    }();
    return collator;
}

int greekCollation(void*, int la, const void* a, int lb, const void* b)
{
    return GreekCompare(QStringView(static_cast<const char16_t*>(a), la / 2),
                        QStringView(static_cast<const char16_t*>(b), lb / 2));
}

// One step of a pattern: every kind but the star takes exactly one character of the value.
struct PatternStep
{
    enum Kind { Star, Any, Digit, Class, Literal } kind = Literal;
    QChar ch;
    bool negate = false;
    QList<std::pair<QChar, QChar>> ranges;   // a single character is a range of one

    bool matches(QChar c) const
    {
        switch (kind) {
        case Star: return false;
        case Any: return true;
        case Digit: return c.isDigit();
        case Literal: return c == ch;
        case Class: {
            bool hit = false;
            for (const auto& [lo, hi] : ranges)
                hit = hit || (c >= lo && c <= hi);
            return hit != negate;
        }
        }
        return false;
    }
};

// A class runs from '[' to the next ']' that is not its first character; "a-z" is a range unless
// the '-' stands before the closing ']'. An unclosed class matches nothing, so the whole pattern
// then matches nothing.
PatternStep parseClass(QStringView pat, qsizetype& i, bool& closed)
{
    PatternStep step;
    step.kind = PatternStep::Class;
    qsizetype j = i + 1;
    if (j < pat.size() && pat[j] == QLatin1Char('!')) { step.negate = true; ++j; }
    bool first = true;
    while (j < pat.size() && (pat[j] != QLatin1Char(']') || first)) {
        first = false;
        const QChar lo = pat[j];
        if (j + 2 < pat.size() && pat[j + 1] == QLatin1Char('-') && pat[j + 2] != QLatin1Char(']')) {
            step.ranges.append({lo, pat[j + 2]});
            j += 3;
        } else {
            step.ranges.append({lo, lo});
            ++j;
        }
    }
    closed = j < pat.size();
    i = j + 1;
    return step;
}

// Walks value and pattern once, going back only to the last star seen: each step takes one
// character, so the last star is the only choice worth retrying, and a pattern with many stars
// costs no more than value length times pattern length. `taken`, where given, counts the steps.
bool likeMatch(QStringView s, QStringView pat, qint64* taken)
{
    QList<PatternStep> steps;
    for (qsizetype i = 0; i < pat.size();) {
        const QChar pc = pat[i];
        PatternStep step;
        if (pc == QLatin1Char('*')) {
            step.kind = PatternStep::Star;
            ++i;
        } else if (pc == QLatin1Char('?')) {
            step.kind = PatternStep::Any;
            ++i;
        } else if (pc == QLatin1Char('#')) {
            step.kind = PatternStep::Digit;
            ++i;
        } else if (pc == QLatin1Char('[')) {
            bool closed = false;
            step = parseClass(pat, i, closed);
            if (!closed)
                return false;
        } else {
            step.ch = pc;
            ++i;
        }
        steps.append(step);
    }

    qsizetype si = 0, pi = 0;
    qsizetype starStep = -1, starFrom = 0;
    while (si < s.size()) {
        if (taken)
            ++*taken;
        if (pi < steps.size() && steps[pi].kind == PatternStep::Star) {
            starStep = pi++;
            starFrom = si;
        } else if (pi < steps.size() && steps[pi].matches(s[si])) {
            ++pi;
            ++si;
        } else if (starStep >= 0) {
            pi = starStep + 1;
            si = ++starFrom;
        } else {
            return false;
        }
    }
    while (pi < steps.size() && steps[pi].kind == PatternStep::Star)
        ++pi;
    return pi == steps.size();
}

void jetlikeFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto text = [](sqlite3_value* v) {
        const void* p = sqlite3_value_text16(v);
        return QString(reinterpret_cast<const QChar*>(p), sqlite3_value_bytes16(v) / 2);
    };
    sqlite3_result_int(ctx, JetLike(text(argv[0]), text(argv[1])) ? 1 : 0);
}

// Characters a word's case passes over: marks, modifiers, format characters and the apostrophes
// and dots inside a word.
bool caseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    static const char32_t inWord[] = {0x27, 0x2E, 0x3A, 0xB7, 0x387, 0x5F4, 0x2018, 0x2019, 0x2024, 0x2027,
                                      0xFE13, 0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A};
    return std::find(std::begin(inWord), std::end(inWord), c) != std::end(inWord);
}

bool cased(char32_t c)
{
    return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

void textResult(sqlite3_context* ctx, const QString& s)
{
    sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

QString textArgument(sqlite3_value* v)
{
    const void* p = sqlite3_value_text16(v);
    return QString(reinterpret_cast<const QChar*>(p), sqlite3_value_bytes16(v) / 2);
}

// The files' own upper() and lower() change ASCII letters only; the server's change every letter.
void upperFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    textResult(ctx, SqlUpper(textArgument(argv[0])));
}

void lowerFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    textResult(ctx, SqlLower(textArgument(argv[0])));
}

} // namespace

QString SqlUpper(const QString& s)
{
    return s.toUpper();
}

QString SqlLower(const QString& s)
{
    constexpr char32_t Sigma = 0x3A3;
    if (!s.contains(QChar(Sigma)))
        return s.toLower();
    // A capital sigma that ends a word becomes the final ς, as a Greek reader writes it.
    const QList<uint> in = s.toUcs4();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char32_t c = in.at(i);
        if (c != Sigma) {
            out += QString::fromUcs4(&c, 1).toLower();
            continue;
        }
        qsizetype before = i - 1;
        while (before >= 0 && caseIgnorable(in.at(before)))
            --before;
        qsizetype after = i + 1;
        while (after < in.size() && caseIgnorable(in.at(after)))
            ++after;
        const bool final = before >= 0 && cased(in.at(before)) && !(after < in.size() && cased(in.at(after)));
        out += QChar(final ? 0x3C2 : 0x3C3);
    }
    return out;
}

int GreekCompare(QStringView a, QStringView b)
{
    // Equal texts are most of a sort's ties (the rows of one day, of one place), and no collation
    // orders a text before itself.
    if (a == b)
        return 0;
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? -1 : 1;
    const UCollator* collator = greekCollator();
    if (!collator) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const UCollationResult r = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                            reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int GreekSortKey(QStringView text, uchar* into, int room)
{
    const UCollator* collator = greekCollator();
    if (!collator)
        return 0;
    return int(ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), into, room));
}

bool JetLike(const QString& value, const QString& pattern, qint64* steps)
{
    const QString s = value.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    return likeMatch(s, p, steps);
}

void registerSqlFunctions(sqlite3* db)
{
    sqlite3_create_collation_v2(db, "GREEKCI", SQLITE_UTF16_ALIGNED, nullptr, greekCollation, nullptr);
    sqlite3_create_function_v2(db, "jetlike", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               jetlikeFunc, nullptr, nullptr, nullptr);
    // Unicode-wide, as on a server; no index or collation of the program's files uses either.
    sqlite3_create_function_v2(db, "upper", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, upperFunc, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "lower", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, lowerFunc, nullptr, nullptr, nullptr);
}

namespace {

// CREATE OR REPLACE keeps a function's result type: one that an earlier version made with another
// is dropped first, or the office's upgrade would stop there.
void dropIfReturningOther(Database& db, const QString& signature, const QString& type)
{
    const QVariant have =
        db.Scalar(QStringLiteral("SELECT format_type(prorettype, NULL) FROM pg_proc WHERE oid = to_regprocedure(?)"), {signature});
    if (!IsNull(have) && have.toString() != type)
        db.Execute(QStringLiteral("DROP FUNCTION ") + signature);
}

} // namespace

void InstallServerFunctions(Database& db)
{
    // ICU's root locale at the secondary strength, as QCollator compares with case ignored: accents
    // count, case does not. Non-deterministic, so that = and GROUP BY treat "ΑΒΓ" and "αβγ" as one.
    if (IsNull(db.Scalar(QStringLiteral("SELECT to_regcollation('main.greekci')"))))
        db.Execute(QStringLiteral("CREATE COLLATION main.greekci (provider = icu, locale = 'el-GR-u-ks-level2', "
                                  "deterministic = false)"));
    db.Execute(QStringLiteral(
        "CREATE OR REPLACE FUNCTION main.ifnull(a anycompatible, b anycompatible) RETURNS anycompatible "
        "LANGUAGE sql IMMUTABLE AS 'SELECT COALESCE(a, b)'"));
    // A place in a text as substr takes it (an integer, not a bigint), found by code points as on
    // the files: the server finds nothing under a Greek column's collation.
    dropIfReturningOther(db, QStringLiteral("main.instr(text, text)"), QStringLiteral("integer"));
    db.Execute(QStringLiteral(
        "CREATE OR REPLACE FUNCTION main.instr(a text, b text) RETURNS integer "
        "LANGUAGE sql IMMUTABLE AS 'SELECT strpos(a COLLATE \"C\", b)'"));
    // The files' substr: a start below zero counts from the end, a length below zero takes the
    // characters before the start, a start of 0 stands before the first character, and both are
    // taken as 32-bit numbers (a larger one keeps its lower 32 bits). The server's takes a start
    // below 1 as places before the text. Made of one expression, so the server inlines it.
    db.Execute(QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION main.substr_cut(x text, y bigint, z bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE
  WHEN x IS NULL OR y IS NULL OR z IS NULL THEN NULL
  WHEN y < 0 AND y + length(x) < 0 THEN
    CASE WHEN z < 0 THEN '' ELSE substr(x, 1, greatest(least(z + y + length(x), length(x)), 0)::integer) END
  WHEN z < 0 THEN
    substr(x, (least(greatest(CASE WHEN y < 0 THEN y + length(x) WHEN y > 0 THEN y - 1 ELSE 0 END
                              - CASE WHEN y = 0 THEN -z - 1 ELSE -z END, 0), length(x)) + 1)::integer,
           greatest(least(CASE WHEN y = 0 THEN -z - 1 ELSE -z END,
                          CASE WHEN y < 0 THEN y + length(x) WHEN y > 0 THEN y - 1 ELSE 0 END, length(x)), 0)::integer)
  ELSE
    substr(x, (least(CASE WHEN y < 0 THEN y + length(x) WHEN y > 0 THEN y - 1 ELSE 0 END, length(x)) + 1)::integer,
           greatest(least(CASE WHEN y = 0 AND z > 0 THEN z - 1 ELSE z END, length(x)), 0)::integer)
END
$f$)SQL"));
    db.Execute(QStringLiteral(
        "CREATE OR REPLACE FUNCTION main.substr_files(x text, y bigint, z bigint) RETURNS text LANGUAGE sql IMMUTABLE "
        "AS 'SELECT main.substr_cut(x, (y << 32) >> 32, (z << 32) >> 32)'"));
    db.Execute(QStringLiteral(
        "CREATE OR REPLACE FUNCTION main.substr_files(x text, y bigint) RETURNS text LANGUAGE sql IMMUTABLE "
        "AS 'SELECT main.substr_cut(x, (y << 32) >> 32, 1000000000)'"));
    db.Execute(QStringLiteral(
        "CREATE OR REPLACE FUNCTION main.group_concat_step(s text, v text, sep text) RETURNS text "
        "LANGUAGE sql IMMUTABLE AS 'SELECT CASE WHEN v IS NULL THEN s WHEN s IS NULL THEN v ELSE s || sep || v END'"));
    db.Execute(QStringLiteral("CREATE OR REPLACE AGGREGATE main.group_concat(text, text) "
                              "(SFUNC = main.group_concat_step, STYPE = text)"));
    db.Execute(QStringLiteral(
        "CREATE OR REPLACE FUNCTION main.group_concat_step(s text, v text) RETURNS text "
        "LANGUAGE sql IMMUTABLE AS 'SELECT main.group_concat_step(s, v, '','')'"));
    db.Execute(QStringLiteral("CREATE OR REPLACE AGGREGATE main.group_concat(text) "
                              "(SFUNC = main.group_concat_step, STYPE = text)"));
    // A list of values bound as one JSON array, and the items of an array in it, as the files'
    // json_each and json_extract give them, but always as text: a statement that compares or
    // stores one as a number says CAST(… AS INTEGER), which the files read the same.
    db.Execute(QStringLiteral(
        "CREATE OR REPLACE FUNCTION main.json_each(list text) RETURNS TABLE(value text) "
        "LANGUAGE sql IMMUTABLE AS 'SELECT json_array_elements_text(list::json)'"));
    // Paths of array places and member names ($[0], $.name[2]); any other path is refused rather
    // than read as none.
    db.Execute(QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION main.json_extract(doc text, path text) RETURNS text LANGUAGE plpgsql IMMUTABLE
AS $f$
BEGIN
    IF path IS NULL OR path COLLATE "C" !~ '^\$(\[[0-9]+\]|\.[A-Za-z_][A-Za-z0-9_]*)*$' THEN
        RAISE EXCEPTION 'bad JSON path: %', path USING ERRCODE = '22023';
    END IF;
    RETURN doc::json #>> ARRAY(SELECT coalesce(m.step[1], m.step[2])
                               FROM regexp_matches(path COLLATE "C", '\[([0-9]+)\]|\.([A-Za-z_][A-Za-z0-9_]*)', 'g')
                                    WITH ORDINALITY AS m(step, n)
                               ORDER BY m.n);
END
$f$)SQL"));
    // The engine's patterns as a regular expression, case folded as the files' jetlike folds (the
    // final sigma too). A truth value, as statements use it as a condition (WHERE jetlike(…),
    // NOT jetlike(…)); it reads back as 1 or 0, as the files give it. The value is compared under
    // the binary collation: the program's greekci can not run a regular expression.
    db.Execute(QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION main.jetlike_fold(t text) RETURNS text LANGUAGE sql IMMUTABLE
AS $f$ SELECT translate(lower(t COLLATE "und-x-icu"), 'ς', 'σ') COLLATE "C" $f$)SQL"));
    db.Execute(QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION main.jetlike_char(ch text) RETURNS text LANGUAGE sql IMMUTABLE
AS $f$ SELECT CASE WHEN ch COLLATE "C" ~ '^[!-/:-@\[-`{-~]$' THEN '\' || ch ELSE ch END $f$)SQL"));
    dropIfReturningOther(db, QStringLiteral("main.jetlike(text, text)"), QStringLiteral("boolean"));
    db.Execute(QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION main.jetlike(value text, pattern text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE
AS $f$
DECLARE
    p text;
    re text := '^';
    n int;
    i int := 1;
    j int;
    c text;
    cls text;
    first boolean;
BEGIN
    IF value IS NULL OR pattern IS NULL THEN
        RETURN NULL;
    END IF;
    p := main.jetlike_fold(pattern);
    n := length(p);
    WHILE i <= n LOOP
        c := substr(p, i, 1);
        IF c = '*' THEN
            re := re || '.*';
            i := i + 1;
        ELSIF c = '?' THEN
            re := re || '.';
            i := i + 1;
        ELSIF c = '#' THEN
            re := re || '[0-9]';
            i := i + 1;
        ELSIF c = '[' THEN
            j := i + 1;
            cls := '';
            IF j <= n AND substr(p, j, 1) = '!' THEN
                cls := '^';
                j := j + 1;
            END IF;
            first := true;
            WHILE j <= n AND (substr(p, j, 1) <> ']' OR first) LOOP
                first := false;
                IF j + 2 <= n AND substr(p, j + 1, 1) = '-' AND substr(p, j + 2, 1) <> ']' THEN
                    cls := cls || main.jetlike_char(substr(p, j, 1)) || '-' || main.jetlike_char(substr(p, j + 2, 1));
                    j := j + 3;
                ELSE
                    cls := cls || main.jetlike_char(substr(p, j, 1));
                    j := j + 1;
                END IF;
            END LOOP;
            IF j > n THEN
                RETURN false;
            END IF;
            re := re || '[' || cls || ']';
            i := j + 1;
        ELSE
            re := re || main.jetlike_char(c);
            i := i + 1;
        END IF;
    END LOOP;
    -- A function's result takes its caller's collation, the Greek one for a column of the program.
    RETURN (main.jetlike_fold(value) COLLATE "C") ~ (re || '$');
END
$f$)SQL"));
}
