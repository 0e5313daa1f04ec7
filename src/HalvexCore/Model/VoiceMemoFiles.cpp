/*
 * Builds the path and the file URL of a voice memo from the data folder and a bare file name;
 * fileUrl gets its path from filePath, which checks the name first, so a refused name yields none
 * from both.
 */
#include "HalvexCore/Model/VoiceMemoFiles.h"

namespace halvex::VoiceMemoFiles {

bool isPlainFileName(const QString& fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    // File calls that take C strings would end the name at a NUL.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(u'\0')))
        return false;
    // An unpaired surrogate would be replaced on conversion to a path, naming another file.
    return QString::fromUtf8(fileName.toUtf8()) == fileName;
}

std::optional<std::filesystem::path> filePath(const std::filesystem::path& dataFolder, const QString& fileName)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    return dataFolder / "Voice" / fileName.toStdString();
}

std::optional<QUrl> fileUrl(const std::filesystem::path& dataFolder, const QString& fileName)
{
    const auto path = filePath(dataFolder, fileName);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(path->string()));
}

} // namespace halvex::VoiceMemoFiles
