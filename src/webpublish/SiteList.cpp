/*
 * Fetches the site's estate list with one GET and parses it into a SiteList, which Holds searches
 * front to back. A failed transfer returns early with read false, so empty estates prove nothing
 * unless read and listed are both true.
 */
#include "webpublish/SiteList.h"

#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "platform/files/CodePage.h"
#include "platform/network/HttpTransfer.h"
#include "webpublish/WebPost.h"


using namespace Qt::Literals::StringLiterals;

bool SiteList::Holds(qint32 id) const
{
    for (const auto& estate : estates)
        if (estate.first == id)
            return true;
    return false;
}

SiteList ReadSiteList(const HttpTransfer& inet)
{
    SiteList list;
    const HttpResult reply = inet.Get(WebPost::PostUrl(settings().WebServer, u"/.prog/objects.php"_s, 0));
    if (reply.networkError != 0 || reply.status >= 400) {
        // An unreachable server gives NoConnection; otherwise a transfer error outranks the
        // status, so a plain 404 gives failure 404.
        list.failure = reply.Unreachable() ? qint32(WebPost::NoConnection) : (reply.networkError ? reply.networkError : reply.status);
        list.reason = reply.networkError ? reply.error : reply.reason;
        return list;
    }
    list.read = true;
    const QString text = XMLUnescape(FromCodePage1253(reply.answer));
    list.listed = text.contains(u"<estates>"_s) && text.contains(u"</estates>"_s);
    list.content = GetXMLValue(text, u"estates"_s, ValueKind::Text).toString();
    for (const QString& object : SplitXMLElements(list.content, u"object"_s)) {
        if (!object.contains(u"</object>"_s))
            continue;
        qint32 id = 0;
        // If reading the id throws, the entry is still kept with id 0 and its code.
        try {
            id = GetXMLValue(object, u"id"_s, ValueKind::Whole).toInt();
        } catch (...) {
            id = 0;
        }
        list.estates << qMakePair(id, GetXMLValue(object, u"code"_s, ValueKind::Text).toString());
    }
    return list;
}
