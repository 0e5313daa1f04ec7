/*
 * Runs NetworkArtworkLoader against a small HTTP server, a silent TCP port and files in a
 * temporary folder, with covers drawn in memory. The fixture's load() turns the callback into a
 * return value, and the tests read two different things from it. An empty optional means that no
 * answer came, while a null image means that the loader answered and refused. That is why the
 * tests assert the optional before they look at the image.
 */
#include "Halvex/Platform/Media/ArtworkLoader.h"
#include "Halvex/Platform/Media/NetworkArtworkLoader.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Services/FeedServer.h"

#include <QBuffer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace halvex {
namespace {

QByteArray encoded(int width, int height, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class ArtworkLoaderTest : public ::testing::Test {
protected:
    // Loads a cover and waits (at most ten seconds) for the answer.
    std::optional<QImage> load(const QUrl& url)
    {
        // Stays empty when the wait runs out, since waitUntil's own result is not looked at here;
        // the callers tell that case apart with ASSERT_TRUE.
        std::optional<QImage> result;
        loader.load(url, [&](const QImage& image) { result = image; });
        test::waitUntil([&] { return result.has_value(); });
        return result;
    }

    QString file(const char* name, const QByteArray& data)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return path;
    }

    QTemporaryDir dir;
    NetworkArtworkLoader loader{ 300 };
};

TEST_F(ArtworkLoaderTest, DownloadsAndDecodesACover)
{
    test::FeedServer server;
    // JPEG does not keep pixels exactly, so only the size is compared.
    server.answer(200, encoded(40, 30, "JPG"));
    const auto image = load(server.base(QStringLiteral("/cover.jpg")));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));
}

struct Refused {
    const char* name;
    int status;
    QByteArray body;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refused. A failing row is then printed by its name.
void PrintTo(const Refused& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedDownloads : public ArtworkLoaderTest, public testing::WithParamInterface<Refused> { };

TEST_P(RefusedDownloads, LeaveNoImage)
{
    test::FeedServer server;
    server.answer(GetParam().status, GetParam().body);
    const auto image = load(server.base(QStringLiteral("/cover")));
    // A refusal still has to call back; a loader that merely dropped the download would fail here.
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isNull());
}

// Each row breaks one rule only. The 404 carries a good PNG, so the status alone must refuse it,
// and the padded body exceeds 5,242,880 bytes by just the length of its PNG. The last one is a
// single pixel high, so that its width alone is at fault.
INSTANTIATE_TEST_SUITE_P(Table, RefusedDownloads,
    testing::Values(Refused{ "not found", 404, encoded(4, 4) }, Refused{ "no image", 200, "<html>hello</html>" },
        // A decodable image, padded beyond the limit.
        Refused{ "more than five megabytes", 200, encoded(4, 4) + QByteArray(5 * 1024 * 1024, 0) },
        Refused{ "wider than the limit", 200, encoded(NetworkArtworkLoader::maxSide + 1, 1) }));

TEST_F(ArtworkLoaderTest, AServerThatNeverAnswersGivesUpAfterTheTimeout)
{
    QTcpServer silent;
    // Port 0 lets the system pick a free port. The system completes the connection by itself, but
    // nothing here reads the request or replies.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const auto image = load(QUrl(QStringLiteral("http://127.0.0.1:%1/cover").arg(silent.serverPort())));
    ASSERT_TRUE(image) << "the download did not end";
    EXPECT_TRUE(image->isNull());
}

TEST_F(ArtworkLoaderTest, ReadsALocalFileAndScalesABigCoverDown)
{
    const auto image = load(QUrl::fromLocalFile(file("cover.png", encoded(1200, 900))));
    ASSERT_TRUE(image);
    // Both sides are halved, so 1200 by 900 keeps its 4:3 shape.
    EXPECT_EQ(image->size(), QSize(600, 450));
}

TEST_F(ArtworkLoaderTest, RefusesWhatIsNoRegularImageFile)
{
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // A plain open of a pipe for reading blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QUrl& url : { QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(dir.path()),
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))),
             QUrl::fromLocalFile(file("big.png", encoded(4, 4) + QByteArray(5 * 1024 * 1024, 0))),
             QUrl(QStringLiteral("ftp://127.0.0.1/cover.png")) }) {
        const auto image = load(url);
        ASSERT_TRUE(image) << url.toString().toStdString();
        EXPECT_TRUE(image->isNull()) << url.toString().toStdString();
    }
}

} // namespace
} // namespace halvex
