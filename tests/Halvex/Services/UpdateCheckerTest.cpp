/*
 * Runs UpdateChecker against a feed server that the test controls, with the daily timer and the
 * URL opener replaced by fakes. A test sets the server's answer first, then constructs the
 * checker, which starts a fetch by itself, and runs the event loop in waitForChecks until that
 * fetch has ended. A later check comes due when the test advances the manual scheduler, but its
 * traffic still needs the real event loop, so it takes both: advance, then wait.
 */
#include "Halvex/Services/UpdateChecker.h"

#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Services/FeedServer.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace halvex {
namespace {

// Runs the event loop until the checker has finished `count` more fetches (at most 10 s).
bool waitForChecks(UpdateChecker& checker, int count = 1)
{
    // Only checks that finish after the connect below are counted, so call this right after a
    // fetch starts, with no event loop run in between. A timeout leaves finished below count and
    // gives false.
    int finished = 0;
    QEventLoop loop;
    auto connection = QObject::connect(&checker, &UpdateChecker::checkFinished, [&] {
        if (++finished == count)
            loop.quit();
    });
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    // The lambda refers to finished and loop, which die on return; a checker that lives on and
    // finishes another fetch would otherwise write to them.
    QObject::disconnect(connection);
    return finished == count;
}

// Joins the parts without escaping, so version and link must hold no quotes or backslashes.
QByteArray feed(const char* version, const char* link = "https://example.org/orvane.tar.gz")
{
    return QByteArray(R"({"version":")") + version + R"(","download_url":")" + link + R"(","notes":"n"})";
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    test::FeedServer server;
    ManualScheduler scheduler;
    FakeUrlOpener opener;
};

TEST_F(UpdateCheckerTest, ChecksAtStartAtTheFeedPath)
{
    server.answer(200, feed("1.2.0"));
    UpdateChecker checker(server.base(), QStringLiteral("1.1"), opener, scheduler);
    ASSERT_TRUE(waitForChecks(checker));
    // Comparing the whole list also rules out a second request.
    EXPECT_EQ(server.requests, QStringList{ QStringLiteral("GET /feed/v1/app/latest HTTP/1.1") });
    ASSERT_TRUE(checker.available());
    EXPECT_EQ(checker.available()->version, QStringLiteral("1.2.0"));
    EXPECT_EQ(checker.available()->notes, QStringLiteral("n"));
}

// What each answer does to an earlier announcement of 1.2.0.
TEST_F(UpdateCheckerTest, AnswersTable)
{
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        std::optional<QString> after;
    };
    // The running version is 1.1. A failed or unusable answer keeps the announcement, a newer
    // version replaces it, and a valid answer that is not newer withdraws it. The 500 and ftp rows
    // carry versions above 1.2.0, so only the status or the link can be what rejects them.
    const Case cases[] = {
        { "not modified", 304, {}, QStringLiteral("1.2.0") },
        { "server error", 500, feed("9.0"), QStringLiteral("1.2.0") },
        { "garbage", 200, "<html>oops</html>", QStringLiteral("1.2.0") },
        { "empty version", 200, feed(""), QStringLiteral("1.2.0") },
        { "ftp link", 200, feed("3.0", "ftp://example.org/x"), QStringLiteral("1.2.0") },
        { "newer still", 200, feed("1.3"), QStringLiteral("1.3") },
        { "the running version", 200, feed("1.1"), std::nullopt },
        { "older", 200, feed("1.0.9"), std::nullopt },
    };
    for (const Case& c : cases) {
        // Each row gets a fresh checker that has already announced 1.2.0, so no row depends on the
        // one before.
        server.answer(200, feed("1.2.0"));
        UpdateChecker checker(server.base(), QStringLiteral("1.1"), opener, scheduler);
        ASSERT_TRUE(waitForChecks(checker)) << c.what;
        ASSERT_TRUE(checker.available()) << c.what;

        server.answer(c.status, c.body);
        checker.check();
        ASSERT_TRUE(waitForChecks(checker)) << c.what;
        if (c.after) {
            ASSERT_TRUE(checker.available()) << c.what;
            EXPECT_EQ(checker.available()->version, *c.after) << c.what;
        } else {
            EXPECT_FALSE(checker.available()) << c.what;
        }
    }
}

// A feed padded with blanks to `size` bytes, announcing 2.0.
QByteArray paddedFeed(qsizetype size)
{
    QByteArray body = feed("2.0");
    // Blanks after the opening brace are legal JSON whitespace, so the body parses as before and
    // only its size changes. size must not be below the length of the unpadded feed.
    body.insert(1, QByteArray(size - body.size(), ' '));
    return body;
}

// A body beyond the bound is a failed check, also when its length is not
// told or the rest of it never comes (the check then ends without waiting
// for the transfer's timeout).
TEST_F(UpdateCheckerTest, BodyLargerThanTheBoundFailsTheCheckWhileItArrives)
{
    const qint64 bound = UpdateChecker::maxFeedBytes;
    struct Case {
        const char* what;
        std::function<void()> serve;
        bool announced;
    };
    // The bound itself is still accepted and one byte more is not, with or without a stated
    // length. The last two rows send more than the bound and leave the transfer open, so the check
    // has to end on what has already arrived.
    const Case cases[] = {
        { "at the bound", [&] { server.answer(200, paddedFeed(bound)); }, true },
        { "a byte more", [&] { server.answer(200, paddedFeed(bound + 1)); }, false },
        { "a byte more, length untold", [&] { server.answerUntilClose(paddedFeed(bound + 1)); }, false },
        { "at the bound, length untold", [&] { server.answerUntilClose(paddedFeed(bound)); }, true },
        { "300 MB on the way", [&] { server.answerPart(paddedFeed(2 * bound), 300'000'000); }, false },
        { "an untold length on the way", [&] { server.answerPart(paddedFeed(4 * bound), std::nullopt); }, false },
    };
    for (const Case& c : cases) {
        c.serve();
        UpdateChecker checker(server.base(), QStringLiteral("1.0"), opener, scheduler);
        ASSERT_TRUE(waitForChecks(checker)) << c.what;
        EXPECT_EQ(checker.available().has_value(), c.announced) << c.what;
    }
}

TEST_F(UpdateCheckerTest, UnreachableFeedChangesNothing)
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port; it has to be read before close(), after which
    // serverPort() returns 0.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    UpdateChecker checker(
        QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QStringLiteral("1.0"), opener, scheduler);
    // A failed fetch emits checkFinished too; without it this would run into the ten seconds.
    ASSERT_TRUE(waitForChecks(checker));
    EXPECT_FALSE(checker.available());
}

TEST_F(UpdateCheckerTest, ChecksAgainEveryDay)
{
    server.answer(200, feed("1.0"));
    UpdateChecker checker(server.base(), QStringLiteral("1.0"), opener, scheduler);
    ASSERT_TRUE(waitForChecks(checker));
    scheduler.advance(std::chrono::hours(23));
    EXPECT_EQ(server.requests.size(), 1);
    server.answer(200, feed("2.0"));
    // 23 + 1 hours complete the day; the request then needs the event loop to reach the server.
    scheduler.advance(std::chrono::hours(1));
    ASSERT_TRUE(waitForChecks(checker));
    scheduler.advance(std::chrono::hours(24));
    ASSERT_TRUE(waitForChecks(checker));
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_EQ(checker.available()->version, QStringLiteral("2.0"));
}

TEST_F(UpdateCheckerTest, WithoutBaseNothingEverHappens)
{
    UpdateChecker checker(std::nullopt, QStringLiteral("1.0"), opener, scheduler);
    // Without a base not even the daily check is scheduled.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    checker.check();
    scheduler.advance(std::chrono::hours(72));
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit); // give a stray request a chance to show
    loop.exec();
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_FALSE(checker.available());
    checker.openDownload();
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(UpdateCheckerTest, OpensOnlyWebDownloadLinks)
{
    // The last two schemes begin with http or https, so comparing only the beginning would open
    // them; the scheme has to match as a whole.
    const std::pair<const char*, bool> links[] = { { "https://example.org/get", true },
        { "http://example.org/get", true }, { "httpx://example.org/get", false }, { "https-evil:payload", false } };
    for (const auto& [link, opens] : links) {
        server.answer(200, feed("5.0", link));
        UpdateChecker checker(server.base(), QStringLiteral("1.0"), opener, scheduler);
        ASSERT_TRUE(waitForChecks(checker)) << link;
        ASSERT_TRUE(checker.available()) << link; // the feed's rule lets all of these through
        opener.opened.clear();
        checker.openDownload();
        ASSERT_EQ(opener.opened.size(), opens ? 1u : 0u) << link;
        if (opens) {
            EXPECT_EQ(opener.opened.front(), QUrl(QString::fromUtf8(link)));
        }
    }
}

TEST(UpdateCheckerStatics, FeedBaseAndURL)
{
    EXPECT_FALSE(UpdateChecker::feedBase(QString()));
    EXPECT_FALSE(UpdateChecker::feedBase(QStringLiteral("updates.example.org/feed")));
    EXPECT_FALSE(UpdateChecker::feedBase(QStringLiteral("/feed")));
    ASSERT_TRUE(UpdateChecker::feedBase(QStringLiteral("https://updates.example.org")));

    // A slash at the end makes no difference, and the base's own path is kept. Plain relative
    // resolution would lose the last segment of a base without that slash: /orvane would turn into
    // /v1/app/latest.
    const std::pair<const char*, const char*> urls[] = {
        { "https://u.example.org", "https://u.example.org/v1/app/latest" },
        { "https://u.example.org/", "https://u.example.org/v1/app/latest" },
        { "https://u.example.org/orvane", "https://u.example.org/orvane/v1/app/latest" },
        { "https://u.example.org/orvane/", "https://u.example.org/orvane/v1/app/latest" },
    };
    for (const auto& [base, url] : urls) {
        EXPECT_EQ(UpdateChecker::feedURL(QUrl(QString::fromUtf8(base))).toString(), QString::fromUtf8(url));
    }
}

} // namespace
} // namespace halvex
