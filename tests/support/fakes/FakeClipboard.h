#pragma once

#include "Halvex/Platform/Clipboard/Clipboard.h"

#include "HalvexCore/Clips/ClipboardRules.h"

#include <QHash>
#include <QImage>

namespace halvex {

// A clipboard in memory, for tests: "another program" copies through copy(),
// and what Orvane put there can be read back.
class FakeClipboard final : public Clipboard {
public:
    quint64 changeCount() const override { return m_changeCount; }
    QStringList formats() const override { return m_formats; }
    QByteArray data(const QString& format) const override { return m_data.value(format); }
    std::optional<QString> text() const override { return m_text; }

    void putText(const QString& text) override { copy({ { QStringLiteral("text/plain"), text.toUtf8() } }, text); }
    void putSecretText(const QString& text) override
    {
        copy({ { QStringLiteral("text/plain"), text.toUtf8() },
                 { ClipboardRules::passwordHintType(), ClipboardRules::secretHint().toByteArray() } },
            text);
    }
    void putFiles(const QList<QUrl>& files, const QImage& image) override
    {
        QStringList lines;
        for (const QUrl& url : files)
            lines << url.toString();
        QList<std::pair<QString, QByteArray>> formats;
        if (!image.isNull())
            formats.append({ QStringLiteral("application/x-qt-image"), QByteArray() });
        formats.append({ QStringLiteral("text/uri-list"), lines.join(QStringLiteral("\r\n")).toUtf8() });
        copy(formats, std::nullopt);
        this->files = files;
        this->image = image;
    }

    // Replaces the contents as another program would: formats in order, and
    // the plain text when there is one.
    void copy(const QList<std::pair<QString, QByteArray>>& formats, std::optional<QString> text)
    {
        m_formats.clear();
        m_data.clear();
        for (const auto& [format, bytes] : formats) {
            m_formats << format;
            m_data.insert(format, bytes);
        }
        m_text = std::move(text);
        files.clear();
        image = QImage();
        ++m_changeCount;
        Q_EMIT changed();
    }
    void copyText(const QString& text) { copy({ { QStringLiteral("text/plain"), text.toUtf8() } }, text); }

    // What the last putFiles() wrote.
    QList<QUrl> files;
    QImage image;

private:
    quint64 m_changeCount = 0;
    QStringList m_formats;
    QHash<QString, QByteArray> m_data;
    std::optional<QString> m_text;
};

// An active application whose name the test sets.
class FakeActiveApplication final : public ActiveApplication {
public:
    std::optional<QString> name() const override { return current; }
    std::optional<QString> current;
};

} // namespace halvex
