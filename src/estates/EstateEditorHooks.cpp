/*
 * Keeps the one set of hooks in the program, made on the first call of Get; since EstateEditor
 * asks for the history page in its constructor, the diary has to register before an editor is
 * made.
 */
#include "estates/EstateEditorHooks.h"

EstateEditorHooks& EstateEditorHooks::Get()
{
    static EstateEditorHooks hooks;
    return hooks;
}
