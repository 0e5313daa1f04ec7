/*
 * Lets the user choose one audio file in a modal Qt dialog, or answers at once with nothing in the
 * inert variant. The dialog first gets MIME types, from which Qt derives name filters; these are
 * read back and merged into one filter that covers them all. Cancelling and an empty selection
 * both give nullopt.
 */
#include "Halvex/Platform/Audio/AudioFilePicker.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <QStringList>

namespace halvex {

namespace {

class QtAudioFilePicker final : public AudioFilePicker {
public:
    std::optional<QString> pickAudioFile(const QString& message) override
    {
        QFileDialog dialog(nullptr, message, QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setMimeTypeFilters({ QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp4"),
            QStringLiteral("audio/aac"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/flac"),
            QStringLiteral("audio/ogg"), QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-opus+ogg"),
            QStringLiteral("audio/x-aiff"), QStringLiteral("audio/webm"), QStringLiteral("audio/x-ms-wma") });
        // Every audio type at once is what the dialog offers first.
        QStringList filters = dialog.nameFilters();
        // Collects the patterns between the brackets of each filter. In "Ogg audio (*.ogg *.oga)"
        // the brackets are at 10 and 22, so mid(11, 11) gives "*.ogg *.oga", split into two
        // patterns.
        QStringList patterns;
        for (const QString& filter : filters) {
            const qsizetype open = filter.indexOf(QLatin1Char('('));
            const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
            if (open >= 0 && close > open)
                patterns << filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        patterns.removeDuplicates();
        const QString all = QStringLiteral("Audio files (%1)").arg(patterns.join(QLatin1Char(' ')));
        filters.prepend(all);
        // This replaces the filters made from the MIME types, so the list must hold them as well
        // as the combined one.
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(all);
        // Above the notch panel, which stays on top of everything else.
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog.setWindowModality(Qt::ApplicationModal);
        // exec() runs a nested event loop: other main-thread events are still handled while this
        // call waits.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.first();
    }
};

// Never asks: every pick is cancelled.
class InertAudioFilePicker final : public AudioFilePicker {
public:
    std::optional<QString> pickAudioFile(const QString&) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<AudioFilePicker> AudioFilePicker::system()
{
    return std::make_unique<QtAudioFilePicker>();
}

std::unique_ptr<AudioFilePicker> AudioFilePicker::inert()
{
    return std::make_unique<InertAudioFilePicker>();
}

} // namespace halvex
