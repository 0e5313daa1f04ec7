// `cmake --install` into a temporary prefix: the program, its desktop entry,
// icons and AppStream metainfo land where the desktop looks for them, and the
// desktop's own validators accept them.

#include "Halvex/Platform/Desktop/Installation.h"
#include "Halvex/Platform/DesktopSession.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The build folder: the test binary lies in its tests/ folder.
QString buildFolder()
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalPath();
}

TEST(InstallationTest, InstallLaysOutTheProgramAndWhatTheDesktopNeeds)
{
    if (!test::haveProgram("cmake"))
        GTEST_SKIP() << "cmake is missing";
    test::TempHome home;
    // A prefix with a blank in it, as the Exec key must quote it.
    const QString prefix = QString::fromStdString((home.path() / "my prefix").string());
    const test::RunResult install = test::run(QStringLiteral("cmake"),
        { QStringLiteral("--install"), buildFolder(), QStringLiteral("--prefix"), prefix },
        QProcessEnvironment::systemEnvironment(), 300'000);
    ASSERT_TRUE(install.succeeded()) << install.output.toStdString() << install.errors.toStdString();

    const QDir root(prefix);
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("bin/orvane"))).isExecutable());
    // The audio module lies beside the application module, where the program looks for it.
    QDirIterator modules(prefix, { QStringLiteral("liborvane-app.so") }, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(modules.hasNext());
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(modules.next()).dir().filePath(QStringLiteral("liborvane-audio.so"))));
    const QString id = QString::fromLatin1(Installation::appId);
    const QString entry = root.filePath(QStringLiteral("share/applications/%1.desktop").arg(id));
    const QString metainfo = root.filePath(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(id));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(id))));
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        const QImage png(root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id)));
        EXPECT_EQ(png.size(), QSize(size, size)) << size;
    }
    ASSERT_TRUE(QFileInfo::exists(entry));
    ASSERT_TRUE(QFileInfo::exists(metainfo));

    // The entry starts the program as installed, with its path quoted.
    const std::string text = FileIO::readFile(entry.toStdString()).bytes;
    EXPECT_NE(text.find("\nExec=\"" + prefix.toStdString() + "/bin/orvane\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=" + id.toStdString() + "\n"), std::string::npos) << text;

    // Installed under any prefix, the program knows it is installed, and finds its icon.
    const QString bin = root.filePath(QStringLiteral("bin"));
    EXPECT_TRUE(Installation::isInstallationAt(bin));
    EXPECT_TRUE(Installation::iconFileAt(bin).endsWith(QStringLiteral("/scalable/apps/%1.svg").arg(id)))
        << Installation::iconFileAt(bin).toStdString();
    // The build tree is no installation.
    EXPECT_FALSE(Installation::isInstallationAt(buildFolder() + QStringLiteral("/src/Halvex")));
    EXPECT_TRUE(Installation::iconFileAt(buildFolder() + QStringLiteral("/src/Halvex")).isEmpty());

    if (test::haveProgram("desktop-file-validate")) {
        const test::RunResult valid = test::run(QStringLiteral("desktop-file-validate"), { entry });
        EXPECT_TRUE(valid.succeeded()) << valid.output.toStdString() << valid.errors.toStdString();
        EXPECT_TRUE((valid.output + valid.errors).trimmed().isEmpty())
            << valid.output.toStdString() << valid.errors.toStdString();
    }
    if (test::haveProgram("appstreamcli")) {
        const test::RunResult valid = test::run(QStringLiteral("appstreamcli"),
            { QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--explain"), metainfo });
        EXPECT_TRUE(valid.succeeded()) << valid.output.toStdString() << valid.errors.toStdString();
    }
}

} // namespace
} // namespace halvex
