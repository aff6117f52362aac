/*
 * Gives callers the same WebLinks object, built at first call.
 */
#include "webpublish/WebLinks.h"

WebLinks& WebHooks()
{
    static WebLinks links;
    return links;
}
