/*
 * Filters links by scheme before passing them to Qt's desktop services, through one shared opener.
 */
#include "Halvex/Platform/Desktop/UrlOpener.h"

#include <QDesktopServices>

namespace halvex {

namespace {
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
            return false;
        return QDesktopServices::openUrl(url);
    }
};
} // namespace

UrlOpener& UrlOpener::desktop()
{
    static DesktopUrlOpener opener;
    return opener;
}

} // namespace halvex
