/*
 * Passes the name of each row in the types table through SetLangTaggedText with an empty text for
 * one language code, and writes it back with a new time stamp.
 */
#include "mainwindow/OptionsPending.h"

#include "core/LangTaggedText.h"
#include "core/mdlDataBase.h"
#include "core/mdlHelpers.h"
#include "platform/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace pending {

void PurgeTypeNames(const QString& code)
{
    const auto rs = dbMain->OpenRecordset(u"SELECT type_id, type_name, type_postaction FROM types"_s);
    for (; !rs->isEOF(); rs->MoveNext()) {
        // A null state is written back as 0; 4 becomes 2 and other values stay.
        const qint64 state = NullToZero(rs->Fields(u"type_postaction"_s));
        dbMain->Execute(u"UPDATE types SET type_name=?, type_postaction=?, last_update=?, update_mode=0 WHERE type_id=?"_s,
                        {SetLangTaggedText(NullToEmpty(rs->Fields(u"type_name"_s)).toString(), code, QString()),
                         state == 4 ? 2 : state, GetTimeStamp(), rs->Fields(u"type_id"_s)});
    }
}

} // namespace pending
