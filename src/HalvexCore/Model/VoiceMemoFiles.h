#pragma once

#include <QString>
#include <QUrl>

#include <filesystem>
#include <optional>

namespace halvex::VoiceMemoFiles {

// True when the name can only mean a file directly inside the memo folder:
// not empty, not "." or "..", no "/" and no NUL, and valid Unicode (so that
// the file opened is the one named). The document is outside input: a name
// that fails this is never opened or deleted.
bool isPlainFileName(const QString& fileName);

// dataFolder/"Voice"/fileName, or none when the name is not a plain file name.
std::optional<std::filesystem::path> filePath(const std::filesystem::path& dataFolder, const QString& fileName);

// The same as a file URL.
std::optional<QUrl> fileUrl(const std::filesystem::path& dataFolder, const QString& fileName);

} // namespace halvex::VoiceMemoFiles
