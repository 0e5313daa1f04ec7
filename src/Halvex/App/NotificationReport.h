#pragma once

#include <QString>

#include <filesystem>
#include <functional>

namespace halvex {

class NotificationServer;

// The notification-permission report of the support mode HALVEX_NOTIFY_DIAG.
// Here "authorised" means that a notification service answers on the session
// bus; asking for permission asks the service again.
namespace NotificationReport {

// Authorisation states and alert settings as the report writes them.
enum Status { notDetermined = 0, denied = 1, authorized = 2 };
enum AlertSetting { notSupported = 0, disabled = 1, enabled = 2 };

// "before=<n> granted=<true|false> error=<none|text> after=<n> alert=<n>\n"
QString line(int before, bool granted, const QString& error, int after, int alert);

// Asks the service before, requests, asks after, writes the line to `file`
// (replacing it atomically; a failed write is ignored) and then calls `done`.
// Never blocks: the answers arrive on the main thread.
void write(NotificationServer& server, const std::filesystem::path& file, std::function<void()> done);

} // namespace NotificationReport

} // namespace halvex
