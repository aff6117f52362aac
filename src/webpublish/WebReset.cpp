#include "webpublish/WebReset.h"

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/ChangeKinds.h"
#include "core/Databases.h"
#include "types/TypeCatalogue.h"
#include "webpublish/WebPublishStore.h"

using namespace Qt::Literals::StringLiterals;

void ResetWebPostStates()
{
    // All or nothing: a half-reset database would publish some items twice and others never.
    const qint32 toAdd = StoredPost(PostState::Add);
    {
        Transaction t(*dbMain);
        dbMain->Execute(u"UPDATE locations SET loc_postaction=?"_s, {toAdd});
        dbMain->Execute(u"UPDATE scopes SET scope_postaction=?"_s, {toAdd});
        dbMain->Execute(u"UPDATE types SET type_postaction=?"_s, {toAdd});
        dbMain->Execute(u"UPDATE type_fields SET field_postaction=?"_s, {toAdd});
        dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=?, adv_lastpost=NULL"_s, {toAdd});
        dbMain->Execute(u"UPDATE est_images SET img_postaction=?"_s, {toAdd});
        dbMain->Execute(u"DELETE FROM est_promotions"_s);
        dbMain->Execute(u"UPDATE req_advertise SET adv_postaction=?, adv_lastpost=NULL"_s, {toAdd});
        dbUser->Execute(u"DELETE FROM removed_items"_s);
        // What a run confirmed before, and left unstored in its log, no longer stands on the site.
        WebPublishStore::NewWebEpoch();
        t.Commit();
    }
    // The lists in memory would otherwise keep their published states until the next start, and
    // the runs meanwhile would skip the catalogue the estates refer to.
    ScopeList().LoadScopes();
    LocList().LoadLocations();
    TypeList().LoadTypes();
}
