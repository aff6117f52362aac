/*
 * Checks the text functions behind advert templates and printed pages: building a keyword from a
 * caption, finding the one at the caret, replacing keywords with values, and composing the office
 * line and the HTML pages. Most tests are tables: Qt Test runs the _data slot first, then the slot
 * of the same name once for each row, which QFETCH reads by column name. No database is set up;
 * the one shared state touched is the default locale.
 */
#include "adverts/AdvertKeywords.h"
#include "adverts/PrintPage.h"

#include <QLocale>
#include <QTest>

using OfficeInfoRow = QVariantList;

class tst_AdvertKeywords : public QObject
{
    Q_OBJECT

private slots:
    // The rows fit two steps: each character other than a capital letter becomes an underscore
    // after upper-casing, then each pair of underscores becomes one, in a single pass. "Αρ. " ends
    // in a stop and a blank, two underscores and so one; three blanks give three and so two.
    void makeKeyword_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::newRow("code") << "Αρ. Μητρώου" << "<ΑΡ_ΜΗΤΡΩΟΥ>";
        QTest::newRow("area") << "τ. μ." << "<Τ_Μ_>";
        QTest::newRow("office") << "Στοιχεία γραφείου" << "<ΣΤΟΙΧΕΙΑ_ΓΡΑΦΕΙΟΥ>";
        QTest::newRow("three blanks") << "Α   Β" << "<Α__Β>";
        // Ψ is among the characters that turn into an underscore.
        QTest::newRow("psi") << "Ψυγείο" << "<_ΥΓΕΙΟ>";
        // The blank and the digit make the pair that becomes one underscore.
        QTest::newRow("latin and digits") << "Floor 2" << "<FLOOR_>";
        QTest::newRow("final sigma and accents") << "Θέρμανση ιδιωτικός" << "<ΘΕΡΜΑΝΣΗ_ΙΔΙΩΤΙΚΟΣ>";
        // The blank and ΐ count as two characters and fold into one underscore. Upper-casing that
        // spreads ΐ over a letter and separate marks would give another key.
        QTest::newRow("iota with both marks stays one character") << "Κλειδιά ΐ" << "<ΚΛΕΙΔΙΑ_>";
    }
    void makeKeyword()
    {
        QFETCH(QString, caption);
        QFETCH(QString, key);
        QCOMPARE(MakeKeyword(caption), key);
    }

    // The order counts too: the list of captions must give these ten keys in this sequence.
    void fixedKeywordsAreTheirCaptionsKeys()
    {
        QStringList keys;
        for (const QString& caption : AdvertKeywordCaptions())
            keys << MakeKeyword(caption);
        QCOMPARE(keys, (QStringList{"<ΧΩΡΑ>", "<ΔΗΜΟΣ>", "<ΠΟΛΗ>", "<ΠΕΡΙΟΧΗ>", "<ΔΙΑΘΕΣΗ>", "<ΕΙΔΟΣ>", "<ΑΡ_ΜΗΤΡΩΟΥ>",
                                    "<Τ_Μ_>", "<ΤΙΜΗ>", "<ΣΤΟΙΧΕΙΑ_ΓΡΑΦΕΙΟΥ>"}));
    }

    // A caret is a position between characters. In "Τιμή <ΤΙΜΗ> €" the keyword fills 5 to 10, so 8
    // lies inside it and 11 just behind its closing bracket.
    void keyWordOver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("start");
        QTest::newRow("caret at start") << "<ΤΙΜΗ>" << 0 << false << "" << -1;
        QTest::newRow("right after") << "Τιμή <ΤΙΜΗ> €" << 11 << false << "" << -1;
        // Behind the bracket the keyword counts only when there is a selection, whose end is where
        // the caret stands.
        QTest::newRow("after, selected") << "Τιμή <ΤΙΜΗ> €" << 11 << true << "<ΤΙΜΗ>" << 5;
        QTest::newRow("inside") << "Τιμή <ΤΙΜΗ> €" << 8 << false << "<ΤΙΜΗ>" << 5;
        QTest::newRow("after the opening bracket") << "<ΤΙΜΗ>" << 1 << false << "<ΤΙΜΗ>" << 0;
        // Keywords with nothing between them come back as one piece, starting at the first one's
        // bracket.
        QTest::newRow("two together") << "x <ΠΟΛΗ><ΤΙΜΗ>" << 4 << false << "<ΠΟΛΗ><ΤΙΜΗ>" << 2;
        // Small letters end the piece on both sides. In the next row the capitals run on into it,
        // so it no longer starts with a bracket and nothing is found.
        QTest::newRow("lower-case neighbour") << "ab<ΤΙΜΗ>cd" << 4 << false << "<ΤΙΜΗ>" << 2;
        QTest::newRow("capital neighbour") << "AB<ΤΙΜΗ>" << 4 << false << "" << -1;
        QTest::newRow("plain word") << "ΤΙΜΗ" << 2 << false << "" << -1;
    }
    void keyWordOver()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, selected);
        QFETCH(QString, keyword);
        QFETCH(int, start);
        // Rows that find nothing expect -1 as the start, the value set here.
        qsizetype at = -1;
        QCOMPARE(KeyWordOver(text, caret, selected, at), keyword);
        QCOMPARE(int(at), start);
    }

    // The seven places are, in order: person, office name, address, telephone, fax, web address
    // and e-mail. Null places leave out their label and separator as well.
    void officeInfo_data()
    {
        QTest::addColumn<OfficeInfoRow>("info");
        QTest::addColumn<QString>("text");
        const QVariant null;
        QTest::newRow("name and e-mail") << OfficeInfoRow{null, "Ακίνητα", null, null, null, null, "a@b.gr"}
                                         << "Ακίνητα.\nEmail: a@b.gr";
        QTest::newRow("url with its scheme") << OfficeInfoRow{null, "Ακίνητα", null, null, null, "http://x.gr", "a@b.gr"}
                                             << "Ακίνητα.\nURL: http://x.gr, Email: a@b.gr";
        QTest::newRow("url without") << OfficeInfoRow{null, "Α", null, null, null, "x.gr", null} << "Α.\nURL: http://x.gr";
        QTest::newRow("everything") << OfficeInfoRow{"Ν. Παππάς", "Α", "Οδός 1", "210 1", "210 2", null, null}
                                    << "Ν. Παππάς, Α.\nΟδός 1 Τηλ. 210 1, FAX 210 2";
        // After the name's stop the fax follows on the same line; an address or a web or e-mail
        // part starts a new one.
        QTest::newRow("fax only") << OfficeInfoRow{null, "Α", null, null, "210 2", null, null} << "Α. FAX 210 2";
        QTest::newRow("empty name keeps the stop") << OfficeInfoRow{null, "", "Οδός", null, null, null, null} << ".\nΟδός";
        // With a null name the full stop and the line break after it go too, and the text starts
        // with the address.
        QTest::newRow("no name, no stop") << OfficeInfoRow{null, null, "Οδός", "1", null, null, null} << "Οδός Τηλ. 1";
    }
    void officeInfo()
    {
        QFETCH(OfficeInfoRow, info);
        QFETCH(QString, text);
        QCOMPARE(OfficeInfoText({info[0], info[1], info[2], info[3], info[4], info[5], info[6]}), text);
    }

    void valuesFollowTheLocale()
    {
        // A default-constructed QLocale holds the default of this moment, which is put back at the
        // end for the tests that follow.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        // Whole numbers show no decimals, no thousands separator and no exponent; 85.5 takes the
        // Greek decimal comma.
        QCOMPARE(KeywordValueText(150000.0), QStringLiteral("150000"));
        QCOMPARE(KeywordValueText(85.5), QStringLiteral("85,5"));
        QCOMPARE(KeywordValueText(1234567), QStringLiteral("1234567"));
        QCOMPARE(KeywordValueText(QStringLiteral("Αθήνα")), QStringLiteral("Αθήνα"));
        QCOMPARE(KeywordValueText(QVariant()), QString());
        // The ends are trimmed and a repeated key is replaced each time. A key with a null value
        // vanishes, leaving the two blanks around it, while a key that isn't in the list stays as
        // written.
        QCOMPARE(SubstituteKeywords(QStringLiteral("  <ΠΟΛΗ> <Τ_Μ_> τ.μ. <ΤΙΜΗ> <ΑΓΝΩΣΤΟ> <ΠΟΛΗ>  "),
                                    {{QStringLiteral("<ΠΟΛΗ>"), QStringLiteral("Αθήνα")},
                                     {QStringLiteral("<Τ_Μ_>"), 85.5},
                                     {QStringLiteral("<ΤΙΜΗ>"), QVariant()}}),
                 QStringLiteral("Αθήνα 85,5 τ.μ.  <ΑΓΝΩΣΤΟ> Αθήνα"));
        QLocale::setDefault(saved);
    }

    void insertion_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("space");
        QTest::addColumn<bool>("euro");
        QTest::addColumn<QString>("text");
        // The euro part brings its own leading blank. With both options the text is the key, a
        // blank, " €" and a last blank, hence two blanks before the sign.
        QTest::newRow("price, both") << "<ΤΙΜΗ>" << true << true << "<ΤΙΜΗ>  € ";
        QTest::newRow("price, euro only") << "<ΤΙΜΗ>" << false << true << "<ΤΙΜΗ> €";
        QTest::newRow("price, space only") << "<ΤΙΜΗ>" << true << false << "<ΤΙΜΗ> ";
        QTest::newRow("price, neither") << "<ΤΙΜΗ>" << false << false << "<ΤΙΜΗ>";
        // The euro option works for the price key alone; the blank is added after any key.
        QTest::newRow("other key, euro ignored") << "<ΠΟΛΗ>" << true << true << "<ΠΟΛΗ> ";
    }
    void insertion()
    {
        QFETCH(QString, key);
        QFETCH(bool, space);
        QFETCH(bool, euro);
        QFETCH(QString, text);
        QCOMPARE(KeywordInsertion(key, space, euro), text);
    }

    // The page is compared character by character, double blanks included, so a change to the
    // style sheet has to be made here too. The size given, 8, goes to td, .cell and .cellb, while
    // .text and .textb are expected at 10.
    void documentPageIsExact()
    {
        const QString page = DocumentPage(QStringLiteral("<p>σώμα</p>"), QStringLiteral("Α & <Β>"), 8);
        QCOMPARE(page,
                 QStringLiteral(
                     "<html>  <head>  <title>Α & <Β></title>"
                     "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1253\"><style>"
                     "  td { color:black; font-weight:normal; text-decoration:none; font-size:8pt; font-family:Tachoma; }"
                     "  .btable { border-color: #666666 #666666 #666666 #666666; border-top-width: 1px; border-right-width: 1px; "
                     "border-bottom-width: 1px; border-left-width: 1px }"
                     "  .cell { color:black; font-weight:normal; text-decoration:none; font-size:8pt; font-family:Tachoma; }"
                     "  .cellb { color:black; font-weight:bold; text-decoration:none; font-size:8pt; font-family:Tachoma; }"
                     "  .text { color:black; font-weight:normal; text-decoration:none; font-size:10pt; font-family:Tachoma; }"
                     "  .textb { color:black; font-weight:bold; text-decoration:none; font-size:10pt; font-family:Tachoma; }"
                     "</style> </head><body bgcolor=\"#FFFFFF\" text=\"#000000\"><p>σώμα</p></body></html>"));
    }

    // This page has neither the td nor the .btable rule of the document page. The first size, 7,
    // goes to the cell styles, and empty arguments still leave a whole page with an empty title
    // and body.
    void recordPageIsExact()
    {
        QCOMPARE(RecordPage(QString(), QString(), 7, 10),
                 QStringLiteral(
                     "<html>  <head>  <title></title>"
                     "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1253\"><style>"
                     "  .cell { color:black; font-weight:normal; text-decoration:none; font-size:7pt; font-family:Tachoma; }"
                     "  .cellb { color:black; font-weight:bold; text-decoration:none; font-size:7pt; font-family:Tachoma; }"
                     "  .text { color:black; font-weight:normal; text-decoration:none; font-size:10pt; font-family:Tachoma; }"
                     "  .textb { color:black; font-weight:bold; text-decoration:none; font-size:10pt; font-family:Tachoma; }"
                     "</style> </head><body bgcolor=\"#FFFFFF\" text=\"#000000\"></body></html>"));
    }
};

QTEST_MAIN(tst_AdvertKeywords)
#include "tst_advertkeywords.moc"
