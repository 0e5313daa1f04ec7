/*
 * Finds, names and launches the desktop application that stands for a media source, through GIO. A
 * lookup by source yields an owned application entry or null, and both naming and opening start
 * with it. Nothing is kept between calls, so an application installed or made the default later is
 * seen by the next call. The inert variant at the end finds and starts nothing.
 */
#include "Halvex/Platform/Media/PlayerApps.h"
#include "Halvex/Platform/Media/DesktopPlayerApps.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace halvex {

namespace {

// GIO hands out a reference the caller must drop. unique_ptr skips the deleter for null, so
// g_object_unref never gets a null pointer here.
struct Unref {
    void operator()(GAppInfo* info) const { g_object_unref(info); }
};
using AppInfo = std::unique_ptr<GAppInfo, Unref>;

// The Spotify client's desktop entry: Debian's package, Flatpak, Snap.
constexpr const char* spotifyEntries[] = { "spotify.desktop", "com.spotify.Client.desktop", "spotify_spotify.desktop" };

bool isSpotify(GAppInfo* info)
{
    // An entry without a desktop id has nothing to compare and counts as not Spotify.
    const char* id = g_app_info_get_id(info);
    if (!id)
        return false;
    for (const char* entry : spotifyEntries) {
        if (g_strcmp0(id, entry) == 0)
            return true;
    }
    return false;
}

AppInfo find(MediaSource source)
{
    switch (source) {
    case MediaSource::spotify:
        for (const char* entry : spotifyEntries) {
            // Null means there is no such entry, so the first one present wins, in the array's
            // order.
            if (GDesktopAppInfo* info = g_desktop_app_info_new(entry))
                return AppInfo(G_APP_INFO(info));
        }
        return nullptr;
    case MediaSource::music:
        break;
    }
    // The application that opens audio files, unless that is Spotify itself.
    for (const char* type : { "audio/mpeg", "audio/flac", "audio/x-vorbis+ogg" }) {
        // If Spotify is the default for audio/mpeg, that entry is released and audio/flac is tried
        // next, so `music` never resolves to Spotify.
        AppInfo info(g_app_info_get_default_for_type(type, FALSE));
        if (info && !isSpotify(info.get()))
            return info;
    }
    return nullptr;
}

} // namespace

std::optional<QString> DesktopPlayerApps::application(MediaSource source) const
{
    const AppInfo info = find(source);
    if (!info)
        return std::nullopt;
    const char* name = g_app_info_get_display_name(info.get());
    // The strings belong to the entry, so the name is copied into a QString before `info` goes out
    // of scope.
    return QString::fromUtf8(name ? name : g_app_info_get_name(info.get()));
}

void DesktopPlayerApps::open(MediaSource source)
{
    const AppInfo info = find(source);
    if (!info)
        return;
    GError* error = nullptr;
    if (!g_app_info_launch(info.get(), nullptr, nullptr, &error))
        g_clear_error(&error); // not reported, as every failure to open a player
}

namespace {

class InertPlayerApps final : public PlayerApps {
public:
    std::optional<QString> application(MediaSource) const override { return std::nullopt; }
    void open(MediaSource) override { }
};

} // namespace

std::unique_ptr<PlayerApps> PlayerApps::system()
{
    return std::make_unique<DesktopPlayerApps>();
}

std::unique_ptr<PlayerApps> PlayerApps::inert()
{
    return std::make_unique<InertPlayerApps>();
}

} // namespace halvex
