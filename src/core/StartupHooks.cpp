#include "core/StartupHooks.h"
#include "core/Settings.h"
#include "core/OthersOnTables.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/OfficePlace.h"

StartupHooks& StartupHooks::Get()
{
    static StartupHooks hooks;
    return hooks;
}

void TellWithRestoreOffer(const QString& text)
{
    // At a terminal (Orvalis --export) a question has no one to answer it: the way on is the command.
    if (MessagesAtTerminal()) {
        const QString office = OfficePlace::Of(DatabaseFolder())->Shown();
        MsgBox(text
                   + QStringLiteral("\nΗ επαναφορά από τερματικό: «Orvalis --office %1 --restore» δείχνει τα αντίγραφα ασφαλείας του "
                                    "γραφείου και «Orvalis --office %1 --restore latest» επαναφέρει το νεότερο.")
                         .arg(office),
               MsgIcon::Critical);
        return;
    }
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
