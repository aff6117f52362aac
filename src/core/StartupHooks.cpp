#include "core/StartupHooks.h"
#include "core/OthersOnTables.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"

StartupHooks& StartupHooks::Get()
{
    static StartupHooks hooks;
    return hooks;
}

void TellWithRestoreOffer(const QString& text)
{
    const std::function<void()>& offerRestore = StartupHooks::Get().offerRestore;
    if (!offerRestore)
        MsgBox(text, MsgIcon::Critical);
    else if (MsgBox(text + QStringLiteral("\n\nΝα ανοίξει τώρα η επαναφορά από αντίγραφο ασφαλείας;"), MsgIcon::Critical,
                    MsgButtons::YesNo)
             == MsgResult::Yes)
        offerRestore();
}

namespace {
// Whichever window meets a damaged office file (a list, an editor, a finder, a save) tells it as
// the start does, with the restore offered: the layer below tells every database error through this.
const bool damageToldAsAtStart = (SetDamageTeller(TellWithRestoreOffer), true);
// A save that stored nothing names what of others on its table swallowed it.
const bool othersNamedWhereNothingStored = (SetOthersOnTableFinder(OthersActingOnTable), true);
} // namespace
