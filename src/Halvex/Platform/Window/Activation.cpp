/*
 * Reads the time out of a startup id and checks whether an id may be passed on.
 */
#include "Halvex/Platform/Window/Activation.h"

#include <QByteArray>

namespace halvex {

std::uint32_t Activation::timeOf(const QString& startupId)
{
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return 0;
    bool ok = false;
    // Skips the five characters of "_TIME": "app_TIME4567" gives 4567, while "app_TIME45x" or a
    // number beyond 32 bits gives 0.
    const qulonglong time = startupId.mid(at + 5).toULongLong(&ok, 10);
    return ok && time <= 0xffffffffull ? static_cast<std::uint32_t>(time) : 0;
}

bool Activation::isUsableStartupId(const QByteArray& id)
{
    if (id.isEmpty() || id.size() > 255)
        return false;
    for (const char c : id) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace halvex
