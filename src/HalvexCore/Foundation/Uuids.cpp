#include "HalvexCore/Foundation/Uuids.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace halvex::Uuids {

QUuid make()
{
    thread_local QRandomGenerator generator = QRandomGenerator::securelySeeded();
    std::array<quint32, 4> words{};
    generator.fillRange(words.data(), words.size());
    std::array<char, 16> bytes{};
    std::memcpy(bytes.data(), words.data(), bytes.size());
    // The version (4, random) and the variant (RFC 4122) take six of the bits.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace halvex::Uuids
