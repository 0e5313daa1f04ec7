#pragma once

#include "Halvex/Platform/Media/ArtworkLoader.h"
#include "Halvex/Platform/Media/MprisBus.h"
#include "Halvex/Platform/Media/PlayerApps.h"

namespace halvex {

// The media facilities of the snapshot mode, its sample player: one made-up Spotify player with a
// track, playing, that answers at once and never touches the session bus; its
// play/pause switches between playing and paused. Nothing is listened to.
class SampleMprisBus final : public MprisBus {
    Q_OBJECT

public:
    static inline const QString playerName = QStringLiteral("org.mpris.MediaPlayer2.spotify");

    using MprisBus::MprisBus;

    void start() override;
    void query(const QString& busName, std::function<void(MprisResult, QVariantMap)> done) override;
    void send(const QString& busName, const MprisCommand& command, std::function<void(MprisResult)> done) override;
    void identify(const QString& busName, std::function<void(QString)> done) override;

    // The sample player's properties.
    static QVariantMap sampleProperties();

private:
    bool m_playing = true;
};

// A cover painted on the spot for any address; nothing is fetched or read.
class SampleArtworkLoader final : public ArtworkLoader {
    Q_OBJECT

public:
    using ArtworkLoader::ArtworkLoader;
    void load(const QUrl& url, std::function<void(QImage)> done) override;
};

} // namespace halvex
