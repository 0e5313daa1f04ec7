#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace halvex {

// One request to an MPRIS player. Nothing a player said is ever put into a
// request except the track id of SetPosition, which travels as an object path.
struct MprisCommand {
    enum class Kind { playPause, next, previous, setPosition, setVolume, setShuffle, setLoopStatus, raise };
    Kind kind = Kind::playPause;
    QString trackId; // setPosition: the player's mpris:trackid
    qint64 position = 0; // setPosition: microseconds
    double volume = 0; // setVolume: 1.0 is full
    bool shuffle = false; // setShuffle
    QString loopStatus; // setLoopStatus: "None", "Track" or "Playlist"

    static MprisCommand simple(Kind kind) { return { kind, {}, 0, 0, false, {} }; }
    static MprisCommand seek(QString trackId, qint64 position)
    {
        return { Kind::setPosition, std::move(trackId), position, 0, false, {} };
    }
    static MprisCommand volumeTo(double volume) { return { Kind::setVolume, {}, 0, volume, false, {} }; }
    static MprisCommand shuffleTo(bool on) { return { Kind::setShuffle, {}, 0, 0, on, {} }; }
    static MprisCommand loopTo(QString status) { return { Kind::setLoopStatus, {}, 0, 0, false, std::move(status) }; }
};

// How a call to a player ended.
enum class MprisResult {
    done,
    refused, // the bus refused our message to the player (access denied)
    failed, // any other error, a timeout, or a player that is gone
};

// The media players on the session bus (every org.mpris.MediaPlayer2.* name)
// and the calls the media service makes to them. Every call is asynchronous:
// its answer arrives later on the main thread. Nothing is polled: the layer
// only reacts to the players' own signals and the bus's name changes.
class MprisBus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts following the bus: every player present now and every later one
    // is announced by playerAppeared, each going one by playerVanished.
    virtual void start() = 0;

    // One Properties.GetAll of org.mpris.MediaPlayer2.Player. The properties
    // arrive as plain Qt values (see PlayerReport.h); empty when the call failed.
    virtual void query(const QString& busName, std::function<void(MprisResult, QVariantMap)> done) = 0;

    // Sends one command to the player.
    virtual void send(const QString& busName, const MprisCommand& command, std::function<void(MprisResult)> done) = 0;

    // The player's Identity (the root interface's name of the application);
    // empty when it gives none.
    virtual void identify(const QString& busName, std::function<void(QString)> done) = 0;

    // MPRIS on the session bus (DBusMprisBus).
    static std::unique_ptr<MprisBus> system();

Q_SIGNALS:
    void playerAppeared(const QString& busName);
    void playerVanished(const QString& busName);
    // PropertiesChanged of the player interface, values as plain Qt values.
    void propertiesChanged(const QString& busName, const QVariantMap& changed, const QStringList& invalidated);
    // The player jumped to a new position (microseconds).
    void seeked(const QString& busName, qint64 position);
};

} // namespace halvex
