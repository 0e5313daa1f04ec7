#pragma once

#include <QUrl>

namespace halvex {

// Hands a link to the desktop: web links to the default browser, file links to
// the file manager.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Returns false when the link was refused or nothing could open it.
    virtual bool open(const QUrl& url) = 0;

    // The desktop's handlers (through xdg-open); only http, https and file links.
    static UrlOpener& desktop();
};

} // namespace halvex
