/*
 * Builds the printable HTML of one estate and hands it to the print preview. PrintEstate asks
 * whether the type's characteristics are wanted, and EstateSheet then adds row after row to one
 * string: the estate, its parties, prices and place, then the optional fields, terms and advert.
 * The small helpers escape stored text and fill empty cells, so a value should pass through one of
 * them before it joins the markup. The main table has four columns, and each row must fill them or
 * span them. Client names go through ReadClient, which applies the user's rights.
 */
#include "estates/EstateSheet.h"
#include "adverts/PrintPreviewWindow.h"
#include "estates/Estate.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/TextHelpers.h"
#include "core/User.h"
#include "parties/Client.h"
#include "parties/PartyHooks.h"
#include "platform/basics/Dates.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeCatalogue.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stored values are text, never markup; an empty one keeps its cell open with non-breaking spaces.
QString NbspIfEmpty(const QString& html, int count)
{
    // A count of 0 still gives one space: an empty text with 0 becomes one &nbsp; and with 8
    // becomes eight. The text must already be escaped, as it is returned untouched.
    return html.isEmpty() ? u"&nbsp;"_s.repeated(count == 0 ? 1 : count) : html;
}

// Escapes the value first and pads it after, since the other order would print the &nbsp; as
// letters.
QString Cell(const QVariant& value, int count = 0)
{
    return NbspIfEmpty(IsNull(value) ? QString() : HtmlText(value.toString()), count);
}

// A readable date is shortened, so 5 March 2024 prints as 05/03/24. Text that is no date is shown
// as it was stored, but escaped.
QString DateText(const QVariant& value)
{
    const QString text = NullToEmpty(value).toString();
    const QDate date = ParseUserDate(text);
    return date.isValid() ? date.toString(u"dd/MM/yy"_s) : HtmlText(text);
}

QString Amount(const QVariant& value)
{
    return IsNull(value) || value.toString().isEmpty() ? QString() : EstatePriceText(value.toDouble());
}

// Null stays empty for the same reason as in Amount.
QString Number(const QVariant& value)
{
    return IsNull(value) ? QString() : EstateAreaText(value.toFloat());
}

// The flag found tells a client whose row is gone from one whose row has no name; EstateSheet
// prints a row for neither.
struct Party
{
    bool found = false;
    QString name, phones;
};

// A client the user may not see (another user's estate or client, without the right) shows as "#",
// as the editor shows him.
Party ReadClient(qint32 id, bool ownEstate)
{
    Party p;
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM clients WHERE cl_id=?"_s, {id});
    if (rs->isEOF())
        return p;
    p.found = true;
    p.name = (NullToEmpty(rs->Fields(u"cl_lastname"_s)).toString() + u' '
              + NullToEmpty(rs->Fields(u"cl_firstname"_s)).toString()).trimmed();
    p.phones = JoinNonEmpty({rs->Fields(u"cl_phone1"_s), rs->Fields(u"cl_phone2"_s), rs->Fields(u"cl_fax"_s),
                             rs->Fields(u"cl_mobile"_s)});
    // The general right is enough alone. Without it, both the estate must be the user's own and
    // the client must be one he can see, so a foreign client on an own estate may still be masked.
    const bool visible = CurrentUser.VIEW_CLIENTS || (ownEstate && CanSeeClientOf(rs->Fields(u"user_id"_s)));
    // The phones are cleared together with the name, or they would give the client away. An empty
    // name is not masked, so the caller can still tell that there is nothing to print.
    if (!visible && !p.name.isEmpty()) {
        p.name = u"#"_s;
        p.phones.clear();
    }
    return p;
}

QString PartyRow(const QString& label, const QString& phonesLabel, const Party& p)
{
    return u"<tr><td><b>"_s + label + u"</b></td><td>"_s + NbspIfEmpty(HtmlText(p.name), 0) + u"</td><td><b>"_s
           + phonesLabel + u"</b></td><td>"_s + NbspIfEmpty(HtmlText(p.phones), 0) + u"</td></tr>"_s;
}

// Four is the column count of the main table; changing one means changing the other.
QString Span(const QString& content)
{
    return u"<tr><td colspan='4'>"_s + content + u"</td></tr>"_s;
}

// Lists the fields of exactly one type with the estate's values. The caller joins a category's
// fields to its subtype's by calling this twice.
QString FieldRows(qint32 typeID, qint32 estID)
{
    QString rows;
    // Fields without an order come first, and equal orders fall back to the id, so the printed
    // order is the same each time.
    auto fields = dbMain->OpenRecordset(
        u"SELECT field_id, field_type, field_caption FROM type_fields WHERE type_id=? ORDER BY field_order NULLS FIRST, field_id"_s, {typeID});
    for (const QVariantList& f : fields->rows()) {
        // The value is looked up field by field, so a field the estate has no value for is still
        // printed, with an empty cell.
        const QVariant stored = GetFirstValue(
            *dbMain, u"SELECT field_value FROM type_values WHERE field_id=? AND estate_id=?"_s, {f[0], estID});
        const QString text = NullToEmpty(stored).toString();
        QString value;
        bool isNumber = false;
        // Values are read with the C locale, a point as the decimal mark, whatever the station's
        // own locale is: "12.5" is 12.5 everywhere.
        const double number = QLocale::c().toDouble(text.trimmed(), &isNumber);
        switch (NullToZero(f[1])) {
        case 1:   // yes/no
            // Empty means not answered and stays blank. "0" and "0.0" print as no, while "1" and
            // text that is no number print as yes.
            value = text.isEmpty() ? QString() : (isNumber && number == 0 ? u"Όχι"_s : u"Ναί"_s);
            break;
        case 5:   // currency
            // Text that can not be read as a number is printed as typed instead of as a price of
            // 0.
            value = isNumber ? EstatePriceText(number) : HtmlText(text);
            break;
        default:
            value = HtmlText(text);
        }
        // The caption is stored with its languages together, so the Greek one is taken out before
        // it is escaped.
        rows += u"<tr><td align='right'><b>"_s + HtmlText(GetXMLValue(f[2], u"GR"_s, ValueKind::Text).toString())
                + u"</b></td><td>"_s + NbspIfEmpty(value, 0) + u"</td></tr>"_s;
    }
    return rows;
}

// Each language's text without its tags, one after the other.
QString AdvertText(const QString& stored)
{
    // The closing tag must repeat the opening name, and the shortest match is taken. So
    // <GR>a</GR><EN>b</EN> yields a and b, not one long piece. The dot also matches line breaks,
    // as an advert may run over several lines.
    static const QRegularExpression element(u"<([A-Za-z]+)>(.*?)</\\1>"_s, QRegularExpression::DotMatchesEverythingOption);
    QStringList texts;
    for (auto it = element.globalMatch(stored); it.hasNext();)
        if (const QString text = it.next().captured(2); !text.isEmpty())
            texts << HtmlText(text);
    // Text without any language element is shown whole. When elements exist but are all empty, the
    // result stays empty instead of showing their tags.
    if (texts.isEmpty() && !stored.contains(element))
        texts << HtmlText(stored);
    return texts.join(u"<br><br>"_s);
}

} // namespace

QString EstateSheet(qint32 estID, bool withFields)
{
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM estates WHERE est_id=?"_s, {estID});
    // An empty result is how the caller learns that the estate does not exist; PrintEstate then
    // opens no preview.
    if (rs->isEOF())
        return {};
    const auto f = [&](const char* column) { return rs->Fields(QString::fromLatin1(column)); };
    // Decided once from the estate's user and passed to ReadClient for both the owner and the
    // final client.
    const bool ownEstate = NullToZero(f("user_id")) == CurrentUser.ID;
    const qint32 scopeID = qint32(NullToZero(f("est_scope")));
    const qint32 typeID = qint32(NullToZero(f("est_type")));
    // This may be null for a disposition the catalogue does not hold, so it is tested before its
    // name is read.
    const auto scope = ScopeList().List(u"ID"_s + QString::number(scopeID));
    const QString right = u"<td width='40%' align='right'><b>"_s;

    QString doc = Span(u"<b>ΣΤΟΙΧΕΙΑ ΑΚΙΝΗΤΟΥ</b>"_s);
    doc += u"<tr><td width='10%'><b>Κωδικός:</b></td><td width='40%'>"_s + Cell(f("est_code"))
           + u"</td><td width='10%'>&nbsp;</td>"_s + right + u"Ημ/νία εγγραφής:</b> "_s
           + NbspIfEmpty(DateText(f("est_indate")), 8) + u"</td></tr>"_s;
    doc += u"<tr><td><b>Διάθεση:</b></td><td>"_s + NbspIfEmpty(scope ? HtmlText(scope->ScopeName(u"GR"_s)) : QString(), 0)
           + u"</td><td>&nbsp;</td>"_s + right + u"Ημ/νία λήξης:</b> "_s + NbspIfEmpty(DateText(f("est_deadline")), 8)
           + u"</td></tr>"_s;
    doc += u"<tr><td><b>Είδος:</b></td><td>"_s + NbspIfEmpty(HtmlText(TypeList().FullPath(typeID, u"GR"_s)), 0)
           + u"</td><td>&nbsp;</td>"_s + right + u"Hμ/νία ολοκλήρωσης:</b> "_s + DateText(f("est_donedate"))
           + u"</td></tr>"_s;

    const Party owner = ReadClient(qint32(NullToZero(f("est_ownerid"))), ownEstate);
    // A masked owner still has the name "#", so his row is printed; a missing or nameless one
    // leaves no row.
    if (owner.found && !owner.name.isEmpty())
        doc += PartyRow(u"Ιδιοκτήτης:"_s, u"Τηλέφωνα:"_s, owner);
    const qint32 finalID = qint32(NullToZero(f("est_clientid")));
    // A linked client wins over a typed name. If the link is set but its client is gone, the typed
    // name is not used in its place.
    if (finalID > 0) {
        const Party client = ReadClient(finalID, ownEstate);
        if (client.found && !client.name.isEmpty())
            doc += PartyRow(u"Τελικός πελάτης:"_s, u"Τηλεφωνα:"_s, client);
    } else if (const QString typed = NullToEmpty(f("est_clientname")).toString(); !typed.isEmpty()) {
        Party client;
        // A typed name has no client row behind it, so it skips ReadClient and its phones cell
        // stays empty.
        client.name = typed;
        doc += PartyRow(u"Τελικός πελάτης:"_s, u"Τηλεφωνα:"_s, client);
    }

    doc += u"<tr><td><b>Τ.μ.:</b></td><td>"_s + NbspIfEmpty(Number(f("est_sm")), 0)
           + u"</td><td width='10%'>&nbsp;</td><td width='40%'>&nbsp;</td></tr>"_s;
    // The euro sign is fixed text, so a missing price leaves the sign alone in its cell, and no
    // padding is needed.
    doc += u"<tr><td><b>Τιμή:</b></td><td>&euro; "_s + Amount(f("est_scopeprice"))
           + u"</td><td><b>Τελ. τιμή:</b></td><td>&euro; "_s + Amount(f("est_finalprice")) + u"</td></tr>"_s;
    doc += u"<tr><td><b>Διεύθυνση:</b></td><td>"_s + Cell(f("est_address")) + u"</td><td>&nbsp;</td><td>&nbsp;</td></tr>"_s;
    doc += u"<tr><td><b>Περιοχή</b></td><td>"_s
           + NbspIfEmpty(HtmlText(LocList().FullPath(qint32(NullToZero(f("est_location"))), u"GR"_s)), 0)
           + u"</td><td>&nbsp;</td><td>&nbsp;</td></tr>"_s;
    doc += Span(u"&nbsp;"_s);

    if (withFields && typeID > 0) {
        // A type whose row is gone contributes nothing; a category its own fields first.
        const qint32 category =
            GetFirstValue(*dbMain, u"SELECT type_parentid FROM types WHERE type_id=?"_s, {typeID}).toInt();
        QString rows;
        // Just the direct parent's fields are added. A type at the top has no parent above 0 and
        // brings its own fields alone.
        if (category > 0)
            rows += FieldRows(category, estID);
        rows += FieldRows(typeID, estID);
        doc += Span(u"<b>ΧΑΡΑΚΤΗΡΙΣΤΙΚΑ</b>"_s);
        doc += Span(u"<table border='0' cellpadding='0' cellspacing='2'>"_s + rows + u"</table>"_s);
    }

    auto terms = dbMain->OpenRecordset(u"SELECT * FROM est_terms WHERE est_id=?"_s, {estID});
    // The heading belongs to the terms row, so an estate without rental terms prints neither.
    if (!terms->isEOF()) {
        const auto t = [&](const char* column) { return terms->Fields(QString::fromLatin1(column)); };
        doc += Span(u"<b>ΛΟΙΠΑ ΣΤΟΙΧΕΙΑ</b>"_s);
        doc += u"<tr><td><b>Eγκύηση:</b></td><td>"_s + NbspIfEmpty(Amount(t("Guaranty")), 0)
               + u"</td><td><b>Χαρτόσημο:</b></td><td>"_s + NbspIfEmpty(Number(t("Stamp")), 0) + u"%</td></tr>"_s;
        // With inc_type 0 and inc_rate 2 the line says a percentage every 2 years; another
        // inc_type names the index. An inc_start above 0 adds the two-year remark.
        doc += u"<tr><td><b>Αυξήσεις</b></td><td>"_s
               + (NullToZero(t("inc_type")) == 0 ? u"ποσοστιαία"_s : u"τιμάριθμος"_s) + u' ' + Number(t("increase"))
               + u"%</td><td colspan='2'>ανά "_s + HtmlText(NullToEmpty(t("inc_rate")).toString()) + u" έτη "_s
               + (NullToZero(t("inc_start")) > 0 ? u"- Διετία"_s : QString()) + u"</td></tr>"_s;
        doc += Span(u"<b>Διάρκεια συμφωνητικού:</b> "_s + Cell(t("Contract")));
        doc += u"<tr><td><b>Ειδικοί όροι</b></td><td colspan='3'>"_s + Cell(t("Terms")) + u"</td></tr>"_s;
    }

    auto advert = dbMain->OpenRecordset(u"SELECT adv_text FROM est_advertise WHERE est_id=?"_s, {estID});
    if (!advert->isEOF()) {
        doc += Span(u"&nbsp;"_s);
        doc += Span(u"<b>ΑΓΓΕΛΙΑ</b>"_s);
        // AdvertText has already escaped its pieces and joined them with line breaks, so Cell must
        // not be used here: it would print those breaks as text.
        doc += Span(NbspIfEmpty(AdvertText(NullToEmpty(advert->Fields(0)).toString()), 0));
    }
    return u"<table width='100%' border='1' bordercolor='#CCCCCC' cellspacing='0' cellpadding='3'>"_s + doc
           + u"</table>"_s;
}

// Yes prints the sheet with the characteristics, No prints it without them, and Cancel prints
// nothing.
void PrintEstate(qint32 estID)
{
    const MsgResult answer = MsgBox(u"Θέλετε να εκτυπωθούν τα χαρακτηριστικά του ακινήτου;"_s, MsgIcon::Question,
                                    MsgButtons::YesNoCancel, {}, MsgKind::Harmless);
    if (answer == MsgResult::Cancel)
        return;
    const QString sheet = EstateSheet(estID, answer == MsgResult::Yes);
    if (!sheet.isEmpty())
        PreviewDocument(sheet, u"ΣΤΟΙΧΕΙΑ ΑΚΙΝΗΤΟΥ"_s, 8, true);
}
