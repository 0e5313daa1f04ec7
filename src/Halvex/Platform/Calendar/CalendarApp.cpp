/*
 * Picks the first installed program of a short fixed list, searching the PATH anew at each name()
 * or open(), so that one installed or removed meanwhile is noticed.
 */
#include "Halvex/Platform/Calendar/CalendarApp.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace halvex {

namespace {

struct Candidate {
    const char* program;
    const char* name;
    QStringList arguments;
};

class DesktopCalendarApp final : public CalendarApp {
public:
    std::optional<QString> name() const override
    {
        const Candidate* found = find();
        return found ? std::optional<QString>(QString::fromUtf8(found->name)) : std::nullopt;
    }

    bool open() override
    {
        const Candidate* found = find();
        if (!found)
            return false;
        // find() tells only which program it is, so its path is looked up here; an empty one, if
        // it has gone since, gives false.
        const QString program = QStandardPaths::findExecutable(QString::fromUtf8(found->program));
        return !program.isEmpty() && QProcess::startDetached(program, found->arguments);
    }

private:
    static const Candidate* find()
    {
        // In order of preference: with both installed, the first wins. Static, so that the pointer
        // handed out stays valid after the return.
        static const Candidate candidates[] = {
            { "gnome-calendar", "GNOME Calendar", {} },
            { "evolution", "Evolution", { QStringLiteral("--component=calendar") } },
        };
        for (const Candidate& candidate : candidates) {
            if (!QStandardPaths::findExecutable(QString::fromUtf8(candidate.program)).isEmpty())
                return &candidate;
        }
        return nullptr;
    }
};

} // namespace

std::unique_ptr<CalendarApp> CalendarApp::system()
{
    return std::make_unique<DesktopCalendarApp>();
}

} // namespace halvex
