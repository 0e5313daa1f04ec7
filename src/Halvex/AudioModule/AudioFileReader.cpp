// The audio-file reader of the audio module.
#include "AudioModule.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace halvex {

std::optional<AudioFileInfo> audio_module::readFileInfo(const std::filesystem::path& path)
{
    // Only absolute paths, so the working directory never decides which file is read.
    if (path.empty() || !path.is_absolute())
        return std::nullopt;
    static std::once_flag quiet; // the program keeps no log
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // Read the local file only: no other protocol, whatever the name says.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* format = nullptr;
    const std::string url = "file:" + path.string();
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether opening
    // succeeded or not.
    av_dict_free(&options);
    // Nothing to close here: a failed avformat_open_input has already freed the format.
    if (opened < 0)
        return std::nullopt;

    // Stays empty when no audio stream is found, and the format is closed on that path too.
    std::optional<AudioFileInfo> info;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = format->streams[index];
            const AVCodecParameters* params = stream->codecpar;
            AudioFileInfo result;
            // A stream's duration counts in its time_base, 441000 at 1/44100 being 10 s; the
            // container's counts in AV_TIME_BASE units, 10000000 for the same 10 s. With neither,
            // duration keeps its default.
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                result.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
            else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
                result.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
            result.channels = params->ch_layout.nb_channels;
            result.sampleRate = params->sample_rate;
            result.bitRate = params->bit_rate;
            result.codec = avcodec_get_name(params->codec_id);
            result.container = format->iformat && format->iformat->name ? format->iformat->name : "";
            info = result;
        }
    }
    avformat_close_input(&format);
    return info;
}

} // namespace halvex
