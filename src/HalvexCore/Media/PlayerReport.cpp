/*
 * Turns the loosely typed property map of a media player into a `PlayerReport`, and keeps such a
 * map up to date between signals. `read` tests the type of each value, so a missing or odd one
 * leaves its own field unset without spoiling the others. For a signal, `merge` has to run before
 * `announced`, whose result can then be given to `read`.
 */
#include "HalvexCore/Media/PlayerReport.h"

#include <cmath>

namespace halvex {

namespace {

const QString metadataKey = QStringLiteral("Metadata");
const QString positionKey = QStringLiteral("Position");

// `QVariantMap::value` gives an invalid QVariant for a missing key, which fails this type test
// too, so absent and mistyped values look the same to `read`.
std::optional<QString> text(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// xesam:artist is a list of names; a single string is taken as well.
std::optional<QString> names(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant& item : value.toList()) {
            // One item that is no string voids the whole list, rather than giving a shortened one.
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            list.append(item.toString());
        }
        return list.join(QStringLiteral(", "));
    }
    default:
        return std::nullopt;
    }
}

// Booleans and numeric strings fall to the default, although QVariant could convert them. Signed
// and unsigned types are read apart so that a large unsigned 64-bit value does not turn negative.
std::optional<double> number(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
        return static_cast<double>(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
        return static_cast<double>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

bool PlayerReport::repeatOn() const
{
    // Compares with lowercase words because `read` lowercases the value; an unset `loopStatus`
    // equals neither, which gives false.
    return loopStatus == QStringLiteral("track") || loopStatus == QStringLiteral("playlist");
}

PlayerReport PlayerReport::read(const QVariantMap& properties)
{
    PlayerReport report;
    // Taken from the map itself, so a map holding only unknown or mistyped properties still counts
    // as not empty.
    report.isEmpty = properties.isEmpty();
    if (const auto status = text(properties.value(QStringLiteral("PlaybackStatus"))))
        report.status = status->toLower();
    report.position = PlayerProperties::seconds(properties.value(positionKey));
    report.volume = PlayerProperties::volumePercent(properties.value(QStringLiteral("Volume")));
    const QVariant shuffle = properties.value(QStringLiteral("Shuffle"));
    if (shuffle.typeId() == QMetaType::Bool)
        report.shuffle = shuffle.toBool();
    if (const auto loop = text(properties.value(QStringLiteral("LoopStatus"))))
        report.loopStatus = loop->toLower();

    const QVariant metadataValue = properties.value(metadataKey);
    if (metadataValue.typeId() == QMetaType::QVariantMap) {
        const QVariantMap metadata = metadataValue.toMap();
        report.title = text(metadata.value(QStringLiteral("xesam:title")));
        report.artist = names(metadata.value(QStringLiteral("xesam:artist")));
        report.album = text(metadata.value(QStringLiteral("xesam:album")));
        report.duration = PlayerProperties::seconds(metadata.value(QStringLiteral("mpris:length")));
        report.artUrl = text(metadata.value(QStringLiteral("mpris:artUrl")));
        report.url = text(metadata.value(QStringLiteral("xesam:url")));
        report.trackId = text(metadata.value(QStringLiteral("mpris:trackid")));
    }
    return report;
}

namespace PlayerProperties {

std::optional<double> seconds(const QVariant& microseconds)
{
    const std::optional<double> value = number(microseconds);
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    const double result = *value / 1e6;
    // A value above the limit is dropped, not capped.
    if (result > maxSeconds)
        return std::nullopt;
    return result;
}

std::optional<double> volumePercent(const QVariant& volume)
{
    const std::optional<double> value = number(volume);
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    // 0.5 gives 50; 1.4 is cut to 1.0 and gives 100.
    return std::min(*value, 1.0) * 100;
}

void merge(QVariantMap& known, const QVariantMap& changed, const QStringList& invalidated)
{
    // Removal comes first, so a name listed as both invalidated and changed ends up with its new
    // value.
    for (const QString& name : invalidated)
        known.remove(name);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        known.insert(it.key(), it.value());
}

QVariantMap announced(const QVariantMap& known, const QVariantMap& changed)
{
    QVariantMap result = known;
    // `known` may still hold a position from an earlier answer; passing it on would make an old
    // position look current.
    result.remove(positionKey);
    if (changed.contains(positionKey))
        result.insert(positionKey, changed.value(positionKey));
    return result;
}

} // namespace PlayerProperties

} // namespace halvex
