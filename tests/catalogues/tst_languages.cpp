/*
 * Checks the Greek-to-Latin name conversion, the font class of each language code, and the shared
 * language list as it is loaded, searched and changed. The first two need no database; the list
 * tests open a temporary folder, write rows and call InitLanguages, which replaces the list's
 * contents with Greek followed by the table's rows. The last test also listens to the Change
 * signal to pin down when it fires relative to the table write.
 */
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LanguageScripts.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "support/TestFolder.h"

#include <QSignalSpy>
#include <QTest>

class tst_Languages : public QObject
{
    Q_OBJECT

private slots:
    void latinName_data()
    {
        QTest::addColumn<QString>("greek");
        QTest::addColumn<QString>("latin");
        // The pairs fix context rules as well as single letters: Χ gives "Ch" at the start of Χίος
        // but "h" inside Ψυχικό, and ντ in Κέντρο gives "d". Outer blanks are dropped, and
        // capitals are rebuilt after a blank or full stop but not after a digit, so 25ης becomes
        // "25is". The letters ΐ and ΰ pass through unchanged.
        const char* rows[][2] = {
            {"Θεσσαλονίκη", "Thessaloniki"}, {"Χαλκιδική", "Chalkidiki"}, {"Ηράκλειο", "Heraklio"},
            {"Άγιος Νικόλαος", "Agios Nikolaos"}, {"Τσαγκαράδα", "Chagarada"}, {"Αιγάλεω", "Agaleo"},
            {"Κέντρο", "Kedro"}, {"Ν. Σμύρνη", "N. Smurni"}, {"Καϊμάκι", "Kaimaki"}, {"", ""},
            {"  Αθήνα  ", "Athina"}, {"Χίος", "Chios"}, {"ΗΡΑΚΛΕΙΟ", "Heraklio"}, {"Ψυχικό", "Psuhiko"},
            {"abc def.ghi", "Abc Def.Ghi"}, {"Οδός 25ης Μαρτίου", "Odos 25is Martiou"},
            {"Αΐδόνια", "Aΐdonia"}, {"ΰ", "ΰ"}};
        for (const auto& r : rows)
            QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
    }
    void latinName()
    {
        QFETCH(QString, greek);
        QFETCH(QString, latin);
        QCOMPARE(LatinName(greek), latin);
    }

    void fontClasses()
    {
        settings().CustomLanguageFont = 2;
        // Codes match by exact case: "IT" has class 1, but "it" falls back to 0 just like the
        // unknown "XX".
        const std::pair<const char*, int> rows[] = {{"GR", 0}, {"UK", 0}, {"IT", 1}, {"ES", 1}, {"DE", 2}, {"AN", 2},
                                                    {"FR", 2}, {"RU", 3}, {"UD", 2}, {"XX", 0}, {"gr", 0}, {"it", 0}};
        for (const auto& [code, cls] : rows)
            QCOMPARE(GetLangFontClass(QString::fromLatin1(code)), cls);
        const char* names[] = {"Arial Greek", "Arial", "Arial CE", "Arial CYR"};
        for (quint8 i = 0; i < 4; ++i) {
            LanguageItem item;
            item.LangFont = i;
            QCOMPARE(item.fontName(), QString::fromLatin1(names[i]));
        }
    }

    void greekAloneWithoutRows()
    {
        TestFolder folder;
        LangList().InitLanguages();
        QCOMPARE(LangList().ListCount(), 1);
        // Positions count from 1, which leaves 0 free as GetIndex's answer for a code that is not
        // found. List returns a null pointer for an unknown code or a position past the end.
        QCOMPARE(LangList().List(1)->Key, QStringLiteral("GR"));
        QCOMPARE(LangList().List(1)->LangName, QStringLiteral("Ελληνικά"));
        QCOMPARE(LangList().GetIndex(QStringLiteral("GR")), 1);
        QCOMPARE(LangList().GetIndex(QStringLiteral("gr")), 0);
        QCOMPARE(LangList().GetIndex(QStringLiteral("UK")), 0);
        QVERIFY(!LangList().List(QStringLiteral("UK")));
        QVERIFY(!LangList().List(2));
    }

    void loadsInGreekOrderAndStopsAtABadRow()
    {
        TestFolder folder;
        const QString insert = QStringLiteral("INSERT INTO languages (lang_id, lang_name, lang_font) VALUES (?, ?, ?)");
        // The rows go in out of order, so the expected sequence has to come from the load. The
        // lower-case "ιταλικά" still sorts between Αγγλικά and Ουκρανικά because case is ignored.
        dbMain->Execute(insert, {QStringLiteral("RU"), QStringLiteral("Ρώσικα"), 3});
        dbMain->Execute(insert, {QStringLiteral("IT"), QStringLiteral("ιταλικά"), 1});
        dbMain->Execute(insert, {QStringLiteral("UK"), QStringLiteral("Αγγλικά"), 0});
        // Two of one name go by their codes, as the files order texts (by code point: "UC" before
        // "Ub"), whatever the locale an office server was made with.
        dbMain->Execute(insert, {QStringLiteral("Ub"), QStringLiteral("Ουκρανικά"), 0});
        dbMain->Execute(insert, {QStringLiteral("UC"), QStringLiteral("Ουκρανικά"), 0});
        LangList().InitLanguages();
        QCOMPARE(LangList().Codes(), (QStringList{"GR", "UK", "IT", "UC", "Ub", "RU"}));

        // A row without a font class ends the reading there; the earlier rows stay.
        dbMain->Execute(insert, {QStringLiteral("FR"), QStringLiteral("Γαλλικά"), QVariant()});
        // "Γαλλικά" sorts just after "Αγγλικά", so reading stops after UK, and IT, UC, Ub and RU
        // are lost from the list although their own rows are good.
        LangList().InitLanguages();
        QCOMPARE(LangList().Codes(), (QStringList{"GR", "UK"}));
    }

    void eventsAroundTheRowAndAddedStayLast()
    {
        TestFolder folder;
        dbMain->Execute(QStringLiteral("INSERT INTO languages VALUES ('UK', 'Αγγλικά', 0)"));
        LangList().InitLanguages();
        QStringList seen;
        auto rowExists = [](const QString& code) {
            return dbMain->Scalar(QStringLiteral("SELECT count(*) FROM languages WHERE lang_id=?"), {code}).toInt() == 1;
        };
        // Each entry holds the key, the action number and whether the row exists at that moment.
        // "UD 1 1" shows that an add is signalled once the row is written, and "UK 3 1" that a
        // removal is signalled while the row is still there.
        connect(&LangList(), &LanguageCatalogue::Change, this, [&](const QString& key, ChangeAction action) {
            seen << QStringLiteral("%1 %2 %3").arg(key).arg(int(action)).arg(rowExists(key));
        });
        auto ud = LangItemPtr::create();
        ud->Key = QStringLiteral("UD");
        ud->LangFont = 1;
        QCOMPARE(LangList().AddItem(ud), QStringLiteral("UD"));
        // An empty name is stored as Null by AddItem, as "" by UpdateItem.
        QVERIFY(dbMain->Scalar(QStringLiteral("SELECT lang_name FROM languages WHERE lang_id='UD'")).isNull());
        LangList().UpdateItem(QStringLiteral("UD"));
        // In SQL a Null never equals '', so a count of 1 proves that the update replaced the Null
        // with an empty text.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM languages WHERE lang_id='UD' AND lang_name = ''")).toInt(), 1);
        // Added after "Αγγλικά" though its name sorts first: stays last until the next load.
        auto an = LangItemPtr::create();
        an->Key = QStringLiteral("AN");
        an->LangName = QStringLiteral("Ολλανδικά");
        LangList().AddItem(an);
        QCOMPARE(LangList().Codes(), (QStringList{"GR", "UK", "UD", "AN"}));
        // The list holds the very object that was added, not a copy, so UpdateItem needs only the
        // key to find the caller's changes.
        QVERIFY(LangList().List(QStringLiteral("AN")) == an);
        // Position 2 is UK, as Greek holds position 1.
        LangList().RemoveItem(2);
        QCOMPARE(LangList().Codes(), (QStringList{"GR", "UD", "AN"}));
        QCOMPARE(seen, (QStringList{"UD 1 1", "UD 2 1", "AN 1 1", "UK 3 1"}));
        QVERIFY(!rowExists(QStringLiteral("UK")));
        // The lambda refers to local variables, while the list and this test object outlive the
        // function; a later signal would otherwise write to a destroyed seen.
        disconnect(&LangList(), nullptr, this, nullptr);
        LangList().InitLanguages();
        // The reload gives the same order because UD's empty name sorts before "Ολλανδικά".
        QCOMPARE(LangList().Codes(), (QStringList{"GR", "UD", "AN"}));
    }
};

QTEST_MAIN(tst_Languages)
#include "tst_languages.moc"
