#include "Halvex/Platform/Desktop/FileManager.h"

#include "support/Processes.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace halvex {
namespace {

// Where no file manager answers on the bus, the item's folder opens only
// through a handler of folders the desktop names; without one the caller
// hears that nothing could show it.
TEST(FileManager, WithoutAFileManagerOnTheBusTheFolderOpensOnlyThroughAHandler)
{
    struct Case {
        const char* what;
        std::optional<const char*> xdgMime; // the script's answer; none: no xdg-mime at all
        bool opened;
    };
    const Case cases[] = {
        { "a handler of folders", "echo org.example.Files.desktop", true },
        { "no handler", "exit 0", false },
        { "xdg-mime fails", "exit 4", false },
        { "no xdg-mime", std::nullopt, false },
    };
    for (const Case& c : cases) {
        test::TempHome home;
        const std::filesystem::path bin = home.path() / "bin";
        std::filesystem::create_directories(bin);
        if (c.xdgMime) {
            QFile script(QString::fromStdString((bin / "xdg-mime").string()));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QByteArray("#!/bin/sh\n") + *c.xdgMime + "\n");
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        test::ScopedEnvironment environment;
        environment.set("PATH", bin.c_str());
        FakeUrlOpener opener;
        // A bus that is not connected: ShowItems fails at once.
        const std::unique_ptr<FileManager> files
            = FileManager::freedesktop(QDBusConnection(QStringLiteral("no bus here")), opener);
        int unshown = 0;
        const std::filesystem::path item = home.path() / "data" / "Orvane";
        files->reveal(item, [&] { ++unshown; });
        ASSERT_TRUE(test::waitUntil([&] { return unshown > 0 || !opener.opened.empty(); })) << c.what;
        if (c.opened) {
            ASSERT_EQ(opener.opened.size(), 1u) << c.what;
            EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QString::fromStdString((home.path() / "data").string())));
            EXPECT_EQ(unshown, 0) << c.what;
        } else {
            EXPECT_TRUE(opener.opened.empty()) << c.what;
            EXPECT_EQ(unshown, 1) << c.what;
        }
    }
}

} // namespace
} // namespace halvex
