// Fuzzes the quick-add parser and its date recogniser with any text, in a
// fixed zone and at a fixed moment. The parser must not fail, must give the
// same answer twice, and must keep only http and https links.
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Tasks/TaskParser.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace halvex;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Calendar calendar = Calendar::make("America/New_York", "en_US");
    static const Date now = *calendar.date(2025, 3, 9, 1, 30); // just before a spring-forward gap
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ParsedTask parsed = TaskParser::parse(text, calendar, now);
    check(parsed.title.size() <= text.size());
    for (const QUrl& link : parsed.links)
        check(link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https"));
    check(TaskParser::parse(text, calendar, now) == parsed);
    return 0;
}
