/*
 * Reads and writes the office's details as one row, info_id 1, turning its columns into a list of
 * texts and back by position.
 */
#include "core/OfficeDetailsStore.h"
#include "core/Databases.h"

namespace {

// Same order as the SELECT in Load: text i is read from and written to column i.
const char* const columns[OfficeDetailsStore::FieldCount] = {"comp_name", "comp_person", "comp_address", "comp_phones",
                                                             "comp_fax",  "comp_url",    "comp_email"};

} // namespace

QStringList OfficeDetailsStore::Load()
{
    QStringList texts;
    auto rs = dbMain->OpenRecordset(QStringLiteral(
        "SELECT comp_name, comp_person, comp_address, comp_phones, comp_fax, comp_url, comp_email FROM info "
        "WHERE info_id = 1"));
    if (!rs->isEOF())
        for (int i = 0; i < FieldCount; ++i)
            texts << NullToEmpty(rs->Fields(i)).toString();
    return texts;
}

void OfficeDetailsStore::Save(const QStringList& texts)
{
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM info WHERE info_id = 1"), {}, RecordsetType::Dynaset);
    if (rs->isEOF())
        rs->AddNew();
    else
        rs->Edit();
    // A new row needs this key, or Load would not find it.
    rs->SetField(QStringLiteral("info_id"), 1);
    // value(i) gives an empty text past the list's end: five texts would set comp_url and
    // comp_email to Null.
    for (int i = 0; i < FieldCount; ++i)
        rs->SetField(QString::fromLatin1(columns[i]), EmptyToNull(texts.value(i)));
    rs->Update();
}
