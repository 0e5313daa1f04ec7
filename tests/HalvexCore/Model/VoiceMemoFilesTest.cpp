/*
 * Checks that a memo name gives a path or URL inside the Voice folder only if it is a single plain
 * file name, and gives nothing otherwise.
 */
#include "HalvexCore/Model/VoiceMemoFiles.h"

#include <gtest/gtest.h>

using namespace halvex;

TEST(VoiceMemoFiles, OnlyPlainNamesResolve)
{
    struct Case {
        QString name;
        bool plain;
    };
    // Dots are refused only as the complete names "." and "..", so "..memo" passes. A backslash is
    // an ordinary character here, but a slash anywhere, even at the end, is not. A NUL or an
    // unpaired surrogate also rules a name out.
    const Case cases[] = {
        { QStringLiteral("memo-1741946742.m4a"), true },
        { QStringLiteral("..memo"), true },
        { QStringLiteral("memo with spaces \u00e9.m4a"), true },
        { QStringLiteral("back\\slash"), true },
        { QString(), false },
        { QStringLiteral("."), false },
        { QStringLiteral(".."), false },
        { QStringLiteral("../data.json"), false },
        { QStringLiteral("/etc/passwd"), false },
        { QStringLiteral("Voice/memo.m4a"), false },
        { QStringLiteral("memo.m4a/"), false },
        { QString(QStringLiteral("memo")) + QChar(u'\0') + QStringLiteral(".m4a"), false },
        { QString(QChar(0xD800)) + QStringLiteral("x"), false },
    };
    const std::filesystem::path folder = "/home/me/.local/share/Orvane";
    for (const auto& c : cases) {
        EXPECT_EQ(VoiceMemoFiles::isPlainFileName(c.name), c.plain) << c.name.toStdString();
        const auto path = VoiceMemoFiles::filePath(folder, c.name);
        // filePath has to agree with isPlainFileName on every row.
        EXPECT_EQ(path.has_value(), c.plain);
        if (path) {
            EXPECT_EQ(path->parent_path(), folder / "Voice");
            // The name has to come back from the path unchanged, including its spaces and
            // non-ASCII letters.
            EXPECT_EQ(QString::fromStdString(path->filename().string()), c.name);
        }
    }
    EXPECT_EQ(VoiceMemoFiles::fileUrl(folder, QStringLiteral("memo 1.m4a")),
        QUrl(QStringLiteral("file:///home/me/.local/share/Orvane/Voice/memo%201.m4a")));
    EXPECT_FALSE(VoiceMemoFiles::fileUrl(folder, QStringLiteral("..")));
}
