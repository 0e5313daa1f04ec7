#include "HalvexCore/Model/VoiceNoteFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace halvex::VoiceNoteFormat {

QString duration(double seconds)
{
    std::int64_t n = 0;
    const double rounded = std::round(seconds); // halves away from zero
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(rounded) || rounded <= 0)
        n = 0;
    else if (rounded >= limit)
        n = std::numeric_limits<std::int64_t>::max();
    else
        n = static_cast<std::int64_t>(rounded);
    return QString::number(n / 60) + QLatin1Char(':') + QString::number(n % 60).rightJustified(2, QLatin1Char('0'));
}

QString appendDictation(const QString& text, const QString& note)
{
    // QString::trimmed removes exactly the Unicode white space and line breaks:
    // tab to carriage return, space, U+0085 and the Zs, Zl and Zp characters.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return note;
    if (note.isEmpty())
        return t;
    return note.endsWith(QLatin1Char('\n')) ? note + t : note + QLatin1Char('\n') + t;
}

QString memoLine(const VoiceMemo& memo)
{
    QString line = QStringLiteral("\U0001F399 Voice memo (") + duration(memo.duration) + QLatin1Char(')');
    const QString t = memo.transcript.trimmed();
    if (!t.isEmpty())
        line += QStringLiteral(": ") + t;
    return line;
}

} // namespace halvex::VoiceNoteFormat
