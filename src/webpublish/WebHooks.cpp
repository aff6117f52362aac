/*
 * Hands out one shared instance, built at first call, functions empty.
 */
#include "webpublish/WebHooks.h"

WebHooks& WebHooks::Get()
{
    static WebHooks hooks;
    return hooks;
}
