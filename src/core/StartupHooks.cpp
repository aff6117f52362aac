#include "core/StartupHooks.h"
#include "platform/MsgBox.h"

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
