/*
 * Checks which version strings count as newer than the running one, and which JSON bodies are
 * accepted as a release. The version tests build an AppRelease directly, so they do not depend on
 * parsing; the parse tests separate bodies with unusable notes, which are still accepted, from
 * bodies without a usable version or link, which give no release.
 */
#include "HalvexCore/Update/AppRelease.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(AppReleaseVersion, ComparesPieceByPiece)
{
    struct Case {
        const char* release;
        const char* running;
        bool newer;
    };
    // Missing pieces count as zero, so "1.0" equals "1" and "0.0.3" beats "0". Empty pieces are
    // skipped: "1..2" beats "1.1", which 1.0.2 would not. A piece with other text does not count
    // as its number, so "1.1-beta" does not beat "1.0", and 99999999999999999999, too large for 64
    // bits, does not beat "1".
    const Case cases[] = { { "1.10", "1.9", true }, { "1.0", "1", false }, { "1", "1.0.1", false },
        { "2", "1.9.9", true }, { "1.0-beta", "1.0", false }, { "1.1-beta", "1.0", false }, { "v2.0", "1.0", false },
        { "1.2", "1.2", false }, { "0.0.3", "0", true }, { "0.0", "0", false }, { "1..2", "1.1", true },
        { "+2", "1", true }, { "-1", "0", false }, { " 2", "1", false }, { "99999999999999999999", "1", false },
        { "1.0.0.1", "1", true } };
    for (const Case& c : cases) {
        // The link and the empty notes just fill the fields; the version alone differs between
        // rows.
        const AppRelease release{ QString::fromUtf8(c.release), QUrl(QStringLiteral("https://example.org/d")), {} };
        EXPECT_EQ(release.isNewer(QString::fromUtf8(c.running)), c.newer) << c.release << " vs " << c.running;
    }
}

TEST(AppReleaseParse, ReadsAllThreeFields)
{
    // The unknown key "extra" must not make the body unusable.
    const auto release = AppRelease::parse(
        R"({"version":"2.1","download_url":"https://example.org/orvane-2.1.tar.gz","notes":"Faster.","extra":1})");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("2.1"));
    EXPECT_EQ(release->downloadURL, QUrl(QStringLiteral("https://example.org/orvane-2.1.tar.gz")));
    EXPECT_EQ(release->notes, QStringLiteral("Faster."));
}

TEST(AppReleaseParse, NotesDefaultToEmpty)
{
    // Notes that are absent, null or a number give empty notes and keep the release. Plain http
    // links are accepted here too.
    for (const char* body : { R"({"version":"2","download_url":"http://e.org/"})",
             R"({"version":"2","download_url":"http://e.org/","notes":null})",
             R"({"version":"2","download_url":"http://e.org/","notes":7})" }) {
        const auto release = AppRelease::parse(body);
        ASSERT_TRUE(release) << body;
        EXPECT_TRUE(release->notes.isEmpty()) << body;
    }
}

TEST(AppReleaseParse, RejectsUnusableBodies)
{
    // "[]", a bare string and 42 are JSON values but not objects, so they fail like text that is
    // not JSON.
    for (const char* body : {
             "", "garbage", "[]", "\"text\"", "42",
             R"({"download_url":"https://e.org/"})", // no version
             R"({"version":"","download_url":"https://e.org/"})", // empty version
             R"({"version":2,"download_url":"https://e.org/"})", // version not a string
             R"({"version":"2"})", // no link
             R"({"version":"2","download_url":"ftp://e.org/file"})",
             R"({"version":"2","download_url":"HTTPS://e.org/"})", // the scheme test is case-sensitive
             R"({"version":"2","download_url":"e.org/download"})", // no scheme
             R"({"version":"2","download_url":42})",
             "{\"version\":\"2\",\"download_url\":\"https://e.org/\"", // truncated
         }) {
        EXPECT_FALSE(AppRelease::parse(body)) << body;
    }
}

} // namespace
} // namespace halvex
