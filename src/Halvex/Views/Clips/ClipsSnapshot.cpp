#include "Halvex/Views/Clips/ClipsSnapshot.h"

#include "Halvex/Services/Clips/CameraMirror.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Services.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>

namespace halvex {

namespace {

// A made-up desktop: a window with a title bar and lines of "text" on a gradient.
QImage sampleScreen(int index)
{
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 640, 400);
    // The modulo keeps the hue in the range fromHsv accepts. Index 6 gives 282 here and 342 for
    // the second stop.
    background.setColorAt(0, QColor::fromHsv((index * 47) % 360, 120, 170));
    background.setColorAt(1, QColor::fromHsv((index * 47 + 60) % 360, 140, 90));
    painter.fillRect(image.rect(), background);
    const QRectF window(60 + index * 9, 50 + index * 5, 420, 260);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 252));
    painter.drawRoundedRect(window, 10, 10);
    painter.setBrush(QColor(225, 226, 232));
    painter.drawRoundedRect(QRectF(window.left(), window.top(), window.width(), 26), 10, 10);
    painter.setBrush(QColor(120, 124, 140));
    for (int line = 0; line < 8; ++line) {
        const double width = 80 + ((index * 31 + line * 57) % 260);
        painter.drawRoundedRect(QRectF(window.left() + 20, window.top() + 44 + line * 24, width, 9), 4, 4);
    }
    return image;
}

} // namespace

ClipsSnapshotFixture::ClipsSnapshotFixture()
{
    const QDir dir(folder());
    // QTemporaryDir creates only its root and QImage::save makes no folders, so the subfolder must
    // exist before the loop.
    QDir().mkpath(dir.path());
    // arg() fills both %1 markers with i, so the seven names differ and none overwrites another.
    for (int i = 0; i < 7; ++i)
        sampleScreen(i).save(dir.filePath(QStringLiteral("Screenshot from 2025-06-1%1 10-0%1-00.png").arg(i)), "PNG");
    QFile recording(dir.filePath(QStringLiteral("Screen Recording 2025-06-15.mp4")));
    if (recording.open(QIODevice::WriteOnly))
        recording.write("snapshot sample");
    // m_preferences is declared after m_dir and so destroyed before it, while the directory still
    // exists.
    m_preferences = std::make_unique<Preferences>((m_dir.path() + QStringLiteral("/preferences.json")).toStdString());
    m_preferences->setBool(QStringLiteral("clipsEnabled"), true);
    m_preferences->setBool(QStringLiteral("clipboardEnabled"), true);
}

void ClipsSnapshotFixture::show(Services& services, Date now)
{
    services.clips().showSamples(folder(), *m_preferences);
    services.clipboard().showSamples(sampleCopies(now));
    // The inert camera is absent: trying it once gives the Mirror tab's "No
    // camera found." as soon as the scheduler's posts have run.
    services.camera().start();
    services.camera().stop();
}

void ClipsSnapshotFixture::chooseSection(const QString& section)
{
    m_preferences->setString(QStringLiteral("clipsSection"), section);
}

std::vector<ClipboardItem> ClipsSnapshotFixture::sampleCopies(Date now)
{
    using std::chrono::minutes;
    // A null source becomes nullopt, an entry without a source; ago is subtracted from now, so the
    // ages are the same in every snapshot.
    const auto item = [&](const char* text, minutes ago, const char* source) {
        return ClipboardItem{ QUuid::createUuid(), QString::fromUtf8(text), now - ago,
            source ? std::optional<QString>(QString::fromUtf8(source)) : std::nullopt };
    };
    return {
        item("Thanks, that works for me!", minutes(1), "Text Editor"),
        item("Meeting notes: move the launch review to Thursday, 3 pm; bring the draft\nand the numbers.", minutes(12),
            nullptr),
        item("cmake --build build --parallel 4 --target orvane", minutes(40), "Terminal"),
        item("https://example.org/docs/getting-started#install", minutes(95), "Firefox"),
    };
}

} // namespace halvex
