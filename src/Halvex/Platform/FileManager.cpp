/*
 * Sends a D-Bus call that asks the file manager to show an item. The call is asynchronous:
 * reveal() returns at once, and the reply handler opens the parent folder if an error comes back.
 */
#include "Halvex/Platform/FileManager.h"

#include "Halvex/Platform/UrlOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <QUrl>

namespace halvex {

namespace {
class FreedesktopFileManager final : public FileManager {
public:
    void reveal(const std::filesystem::path& item) override
    {
        const QString path = QString::fromStdString(item.string());
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << QStringList{ QUrl::fromLocalFile(path).toString() } << QString();
        auto* watcher
            = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), QCoreApplication::instance());
        // The handler keeps its own copy of the path, since the caller's reference may be gone
        // when the reply arrives.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [item](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (w->isError())
                UrlOpener::desktop().open(QUrl::fromLocalFile(QString::fromStdString(item.parent_path().string())));
        });
    }
};
} // namespace

FileManager& FileManager::desktop()
{
    static FreedesktopFileManager manager;
    return manager;
}

} // namespace halvex
