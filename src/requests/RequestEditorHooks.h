#pragma once
// The request editor's call into web publishing, which comes later in the build order and registers
// itself at start-up. While the link is empty (a test that links requests alone) the editor's
// publish and withdraw buttons are disabled.

#include <QtGlobal>
#include <functional>

// Filled by web publishing: it is built on requests, which can not link it.
struct RequestEditorHooks
{
    // The publishing run for one stored request, shown modally: withdraw false publishes (adds the
    // advertisement when its stored post action is 1, else updates it), true removes it from the
    // web site. The run checks the user's publishing right itself: false when it may not publish.
    std::function<bool(qint32 reqID, bool withdraw)> postRequest;
    static RequestEditorHooks& Get();
};
