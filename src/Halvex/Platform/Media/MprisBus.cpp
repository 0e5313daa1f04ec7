/*
 * Finds the MPRIS players on D-Bus, reports their coming, going and changes as signals, and sends
 * them calls. start() subscribes first and then lists the names already present; both ways lead to
 * appear(), which with vanish() keeps m_owners, the map that ties the sender of a signal to its
 * player names. Outgoing calls are asynchronous and share call(), which turns a reply or error
 * into an MprisResult. Property values pass through plain(), so receivers need not handle QtDBus
 * types.
 */
#include "Halvex/Platform/Media/MprisBus.h"
#include "Halvex/Platform/Media/DBusMprisBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace halvex {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString mprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

bool isPlayerName(const QString& name)
{
    // The size test rules out the bare prefix: its 23 characters name no player, while the 30 of
    // org.mpris.MediaPlayer2.spotify pass.
    return name.size() > mprisPrefix.size() && name.startsWith(mprisPrefix);
}

QDBusMessage propertySet(const QString& busName, const QString& property, const QVariant& value)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(busName, mprisPath, propertiesInterface, QStringLiteral("Set"));
    // Set takes its value as a D-Bus variant. Without the QDBusVariant wrapper a volume would go
    // out as a bare double, and the call would not match the method's signature.
    message << playerInterface << property << QVariant::fromValue(QDBusVariant(value));
    return message;
}

// Reads a container that QtDBus left undecoded. The argument is a stream, so the begin and end
// calls must pair up and entries are read in order; plain() is called on the elements, and the two
// recurse through nested containers.
QVariant plainArgument(const QDBusArgument& argument)
{
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        // QVariantMap has text keys, so a map such as a{sv} is read, while one keyed by numbers,
        // a{uv}, becomes invalid.
        if (!argument.currentSignature().startsWith(QStringLiteral("a{s")))
            return {};
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // The key has to be read before the value: each asVariant() moves the stream on.
            const QVariant key = argument.asVariant();
            const QVariant value = argument.asVariant();
            argument.endMapEntry();
            map.insert(key.toString(), DBusMprisBus::plain(value));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(DBusMprisBus::plain(argument.asVariant()));
        argument.endArray();
        return list;
    }
    default:
        return {};
    }
}

} // namespace

DBusMprisBus::DBusMprisBus(QDBusConnection connection, QObject* parent)
    : MprisBus(parent), m_connection(std::move(connection))
{
}

void DBusMprisBus::start()
{
    // Without a connection m_started stays false, so start() can be called again later; after a
    // success further calls do nothing, which keeps the subscriptions single.
    if (m_started || !m_connection.isConnected())
        return;
    m_started = true;
    // A trailing "*" watches the whole name space: only MPRIS names wake us.
    m_watcher = new QDBusServiceWatcher(
        QStringLiteral("org.mpris.MediaPlayer2*"), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusMprisBus::onOwnerChanged);
    // Signals of every player, matched on the MPRIS object path; the sender
    // is mapped to its names below.
    m_connection.connect(QString(), mprisPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
        { playerInterface }, QString(), this,
        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    m_connection.connect(
        QString(), mprisPath, playerInterface, QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong, QDBusMessage)));

    // Asked after subscribing, so a player that starts in the meantime is not missed. If it is
    // found both ways, appear() ignores the second report with the same owner.
    const QDBusMessage list
        = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListNames"));
    call(list, [this](MprisResult result, const QDBusMessage& reply) {
        if (result != MprisResult::done || reply.arguments().isEmpty())
            return;
        QStringList names = reply.arguments().constFirst().toStringList();
        names.erase(
            std::remove_if(names.begin(), names.end(), [](const QString& n) { return !isPlayerName(n); }), names.end());
        // Spotify first, then the others by name, as the service asks them.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            // For example chromium, spotify and vlc are asked as spotify, chromium, vlc. Only the
            // exact name goes first; one with a suffix after spotify sorts among the others.
            const bool aSpotify = a == mprisPrefix + QStringLiteral("spotify");
            const bool bSpotify = b == mprisPrefix + QStringLiteral("spotify");
            return aSpotify != bSpotify ? aSpotify : a < b;
        });
        for (const QString& name : names) {
            // Signals carry the sender's unique name, such as :1.42, and not its MPRIS name, so
            // the owner must be known before they can be matched. A name that has gone by now
            // gives an error and is skipped.
            QDBusMessage owner
                = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetNameOwner"));
            owner << name;
            call(owner, [this, name](MprisResult ownerResult, const QDBusMessage& ownerReply) {
                if (ownerResult == MprisResult::done && !ownerReply.arguments().isEmpty())
                    appear(name, ownerReply.arguments().constFirst().toString());
            });
        }
    });
}

void DBusMprisBus::query(const QString& busName, std::function<void(MprisResult, QVariantMap)> done)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(busName, mprisPath, propertiesInterface, QStringLiteral("GetAll"));
    message << playerInterface;
    call(message, [done = std::move(done)](MprisResult result, const QDBusMessage& reply) {
        if (result != MprisResult::done) {
            done(result, {});
            return;
        }
        // An empty reply and one that is not a map both count as failed, so a result of done comes
        // with a real property map, though it may be empty.
        const QVariant properties = reply.arguments().isEmpty() ? QVariant() : plain(reply.arguments().constFirst());
        if (properties.typeId() != QMetaType::QVariantMap) {
            done(MprisResult::failed, {});
            return;
        }
        done(MprisResult::done, properties.toMap());
    });
}

void DBusMprisBus::send(const QString& busName, const MprisCommand& command, std::function<void(MprisResult)> done)
{
    const auto method = [&](const QString& interface, const char* name) {
        return QDBusMessage::createMethodCall(busName, mprisPath, interface, QString::fromLatin1(name));
    };
    QDBusMessage message;
    switch (command.kind) {
    case MprisCommand::Kind::playPause:
        message = method(playerInterface, "PlayPause");
        break;
    case MprisCommand::Kind::next:
        message = method(playerInterface, "Next");
        break;
    case MprisCommand::Kind::previous:
        message = method(playerInterface, "Previous");
        break;
    case MprisCommand::Kind::setPosition:
        // The track id is held as text and must be a valid path before it can be sent as one. In
        // this case done runs before send() returns; for the other commands it runs when the reply
        // or error arrives.
        if (!isObjectPath(command.trackId)) {
            done(MprisResult::failed);
            return;
        }
        message = method(playerInterface, "SetPosition");
        // The types matter as much as the order: SetPosition expects an object path and a 64-bit
        // integer, which the wrapper and the cast ensure.
        message << QVariant::fromValue(QDBusObjectPath(command.trackId)) << qlonglong(command.position);
        break;
    case MprisCommand::Kind::setVolume:
        message = propertySet(busName, QStringLiteral("Volume"), command.volume);
        break;
    case MprisCommand::Kind::setShuffle:
        message = propertySet(busName, QStringLiteral("Shuffle"), command.shuffle);
        break;
    case MprisCommand::Kind::setLoopStatus:
        message = propertySet(busName, QStringLiteral("LoopStatus"), command.loopStatus);
        break;
    case MprisCommand::Kind::raise:
        // Raise belongs to the root interface, unlike the playback commands above.
        message = method(rootInterface, "Raise");
        break;
    }
    call(message, [done = std::move(done)](MprisResult result, const QDBusMessage&) { done(result); });
}

void DBusMprisBus::identify(const QString& busName, std::function<void(QString)> done)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(busName, mprisPath, propertiesInterface, QStringLiteral("Get"));
    message << rootInterface << QStringLiteral("Identity");
    call(message, [done = std::move(done)](MprisResult result, const QDBusMessage& reply) {
        // Get wraps the value in a variant, which plain() removes. A failed call, an empty reply
        // or a value that is not text gives an empty string, so done runs in each case.
        const QVariant identity = result == MprisResult::done && !reply.arguments().isEmpty()
            ? plain(reply.arguments().constFirst())
            : QVariant();
        done(identity.typeId() == QMetaType::QString ? identity.toString() : QString());
    });
}

// Sends a message without blocking and reports its outcome once. The watcher is a child of this
// object and the handler is bound to it, so when the bus object is destroyed first, done does not
// run.
void DBusMprisBus::call(const QDBusMessage& message, std::function<void(MprisResult, const QDBusMessage&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        // Deleted later because the watcher is still emitting the signal that runs this handler.
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // A refusal by the bus policy is kept apart from the other errors; a timeout counts as
        // failed.
        if (reply.type() == QDBusMessage::ReplyMessage)
            done(MprisResult::done, reply);
        else if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"))
            done(MprisResult::refused, reply);
        else
            done(MprisResult::failed, reply);
    });
}

void DBusMprisBus::onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    // A new name has no old owner and a released one no new owner. On a handover, say from :1.5 to
    // :1.9, both are set, and receivers see the player vanish and then appear, so they can drop
    // what they knew of the former owner.
    if (!oldOwner.isEmpty())
        vanish(name);
    if (!newOwner.isEmpty())
        appear(name, newOwner);
}

void DBusMprisBus::appear(const QString& name, const QString& owner)
{
    // The name test is needed here too, since the watcher's pattern also matches names without the
    // final dot. A repeated report of the same owner stops here and emits nothing.
    if (!isPlayerName(name) || owner.isEmpty() || m_owners.value(name) == owner)
        return;
    // A changed owner means another process behind the name, so the old player is reported gone
    // first.
    if (m_owners.contains(name))
        vanish(name);
    // Stored before the signal, so a receiver that reacts at once finds the map up to date.
    m_owners.insert(name, owner);
    Q_EMIT playerAppeared(name);
}

void DBusMprisBus::vanish(const QString& name)
{
    // A name that was not in the map emits nothing, so playerVanished follows an earlier
    // playerAppeared.
    if (m_owners.remove(name) > 0)
        Q_EMIT playerVanished(name);
}

// One connection may own several MPRIS names, so a signal can concern more than one player. The
// result is sorted because the order of a QHash is not fixed.
QStringList DBusMprisBus::namesOwnedBy(const QString& sender) const
{
    QStringList names;
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it) {
        if (it.value() == sender)
            names.append(it.key());
    }
    names.sort();
    return names;
}

void DBusMprisBus::onPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message)
{
    if (interface != playerInterface)
        return;
    // A sender without a known name is ignored, for instance a player whose GetNameOwner reply is
    // still on its way.
    const QStringList names = namesOwnedBy(message.service());
    if (names.isEmpty())
        return;
    // Converted once and shared by all names of the sender. The invalidated properties come as
    // names without values and are passed on as they are.
    QVariantMap values;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        values.insert(it.key(), plain(it.value()));
    for (const QString& name : names)
        Q_EMIT propertiesChanged(name, values, invalidated);
}

void DBusMprisBus::onSeeked(qlonglong position, const QDBusMessage& message)
{
    for (const QString& name : namesOwnedBy(message.service()))
        Q_EMIT seeked(name, position);
}

// Unwraps recursively until no QtDBus type is left. A variant holding an a{sv} map with an object
// path inside, for example, goes through plainArgument() and ends as a QVariantMap with the path
// as text. Signatures become invalid, and basic values and string lists are returned unchanged.
QVariant DBusMprisBus::plain(const QVariant& value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>());
    if (type == qMetaTypeId<QDBusSignature>())
        return {};
    if (type == QMetaType::QVariantMap) {
        // QtDBus may have built the map itself while its values are still D-Bus types, so these
        // are converted one by one.
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = plain(it.value());
        return map;
    }
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = plain(item);
        return list;
    }
    return value;
}

bool DBusMprisBus::isObjectPath(const QString& path)
{
    // The root path is the one valid path that ends in a slash, so it must be accepted before the
    // next test, which also refuses empty text.
    if (path == QStringLiteral("/"))
        return true;
    if (!path.startsWith(u'/') || path.endsWith(u'/'))
        return false;
    // The first slash is cut off so that it yields no empty part: /org/mpris gives org and mpris
    // and passes, while /a//b gives a, an empty part and b and fails. Letters are compared as
    // ASCII ranges because D-Bus allows no others, so /a-b and accented letters fail too.
    const QStringList parts = path.mid(1).split(u'/');
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        return !part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        });
    });
}

std::unique_ptr<MprisBus> MprisBus::system()
{
    // The bus comes unstarted, on the session bus; it reports no players until start() is called.
    return std::make_unique<DBusMprisBus>();
}

} // namespace halvex
