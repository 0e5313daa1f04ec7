/*
 * Keeps the program's login registration as one desktop entry file, whose presence and contents
 * are the only state. Enabling rewrites the whole file from entry(), which embeds the program path
 * encoded by execValue(); disabling deletes it. isEnabled() reads the file afresh, so changes made
 * to it elsewhere are seen.
 */
#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/Desktop/AutostartLoginItem.h"

#include "Halvex/Platform/Desktop/Installation.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace halvex {

AutostartLoginItem::AutostartLoginItem(std::filesystem::path desktopFile, QString executable)
    : m_desktopFile(std::move(desktopFile)), m_executable(std::move(executable))
{
}

AutostartLoginItem AutostartLoginItem::standard()
{
    return AutostartLoginItem(Paths::configHome() / "autostart" / "orvane.desktop", Installation::installedProgram());
}

// An unreadable or missing file counts as disabled. A readable one counts as enabled unless its
// main group says otherwise, so an entry with neither key, or even an empty file, yields true.
bool AutostartLoginItem::isEnabled() const
{
    const auto read = FileIO::readFile(m_desktopFile);
    if (read.status != FileIO::ReadStatus::ok)
        return false;
    const QStringList lines
        = QString::fromUtf8(read.bytes.data(), static_cast<qsizetype>(read.bytes.size())).split(u'\n');
    bool inMainGroup = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Keys in other groups, such as an action's, must not decide the result; a later
            // header switches this off again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    return true;
}

bool AutostartLoginItem::setEnabled(bool enabled, QString* error)
{
    if (!enabled) {
        std::error_code ec;
        // Removing a file that does not exist sets no error, so disabling twice succeeds.
        std::filesystem::remove(m_desktopFile, ec);
        if (ec) {
            if (error)
                *error = QString::fromStdString(ec.message());
            return false;
        }
        return true;
    }
    // The folder must exist before the write; the short-circuit skips the write when creating it
    // fails.
    if (!FileIO::createFolders(m_desktopFile.parent_path())
        || !FileIO::writeAtomically(m_desktopFile, entry().toStdString())) {
        if (error) {
            *error = QStringLiteral("The autostart entry %1 could not be written: %2")
                         .arg(QString::fromStdString(m_desktopFile.string()),
                             QString::fromLocal8Bit(std::strerror(errno)));
        }
        return false;
    }
    return true;
}

QString AutostartLoginItem::entry() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orvane\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(m_executable));
}

// Encodes in three passes whose order matters: quoting, then percent doubling, then string
// escapes. The last pass must also see the backslashes added by the first. For example, /opt/a $b
// becomes "/opt/a \$b" after quoting and "/opt/a \\$b" in the file, while /opt/50% needs no quotes
// and becomes /opt/50%%.
QString AutostartLoginItem::execValue(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    QString arg;
    if (quote) {
        arg += u'"';
        for (QChar c : program) {
            // Inside double quotes only these four characters still need a backslash; the other
            // reserved ones are covered by the quotes themselves.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                arg += u'\\';
            arg += c;
        }
        arg += u'"';
    } else {
        arg = program;
    }
    // Field codes start with '%'; a literal one is doubled.
    arg.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // The value itself is a string of the entry format, with its own escapes.
    QString value;
    for (QChar c : arg) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

} // namespace halvex
