// The decoder of the audio module: a whole sound into memory, for a loop that
// wraps without a pause.
#include "AudioModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace halvex {

namespace {

constexpr int ioBufferSize = 64 * 1024;

// FFmpeg's read callback. It may give fewer bytes than asked, and has to answer the end of the
// data with AVERROR_EOF, since a plain 0 does not mean the end there.
int readFromFd(void* opaque, uint8_t* buffer, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
}

// Everything one decoding needs, released together.
struct Decoding {
    // Borrowed: the destructor leaves it open for the caller. The I/O callbacks get this field's
    // address, so the Decoding must stay in place while the format is open.
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    // Runs on every return once a Decoding exists, so a member may still be null, which FFmpeg's
    // free functions accept. The format is closed before its I/O context, which
    // AVFMT_FLAG_CUSTOM_IO leaves to us. The buffer is freed through io->buffer because FFmpeg may
    // have replaced the one first allocated.
    ~Decoding()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

} // namespace

DecodedAudio audio_module::decodeAudio(int fd, int sampleRate, std::int64_t maxFrames)
{
    static std::once_flag quiet; // the program keeps no log
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    DecodedAudio result;
    if (fd < 0 || sampleRate <= 0 || maxFrames <= 0)
        return result;

    Decoding d;
    d.fd = fd;
    auto* buffer = static_cast<uint8_t*>(av_malloc(ioBufferSize));
    if (!buffer)
        return result;
    d.io = avio_alloc_context(buffer, ioBufferSize, 0, &d.fd, readFromFd, nullptr, audio_module::seekDescriptor);
    if (!d.io) {
        av_free(buffer);
        return result;
    }
    d.format = avformat_alloc_context();
    if (!d.format)
        return result;
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // When opening fails, avformat_open_input frees the format and nulls the pointer, so the
    // destructor does not free it twice.
    if (avformat_open_input(&d.format, nullptr, nullptr, nullptr) < 0
        || avformat_find_stream_info(d.format, nullptr) < 0)
        return result;
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return result;
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, d.format->streams[index]->codecpar) < 0
        || avcodec_open2(d.codec, decoder, nullptr) < 0)
        return result;
    // Some files give only a channel count. The resampler needs a real layout, so 2 channels of
    // unknown order become stereo.
    if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&d.codec->ch_layout, d.codec->ch_layout.nb_channels);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_S16, sampleRate, &d.codec->ch_layout,
            d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr)
        < 0)
        return result;
    // A mono sound plays at its own level on both sides, as players do, not
    // 3 dB down as a centre channel mixed into two would.
    static const double bothSides[2] = { 1.0, 1.0 };
    // The matrix has to be set before swr_init, which would otherwise build its own. With one
    // input channel the stride is 1: entry 0 feeds the left side, entry 1 the right.
    if (d.codec->ch_layout.nb_channels == 1 && swr_set_matrix(d.resampler, bothSides, 1) < 0)
        return result;
    if (swr_init(d.resampler) < 0)
        return result;
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.packet || !d.frame)
        return result;

    std::vector<std::int16_t>& out = result.samples;
    // Room for the length the file states, so that the buffer does not grow by doubling.
    const AVStream* stream = d.format->streams[index];
    double seconds = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        seconds = static_cast<double>(d.format->duration) / AV_TIME_BASE;
    // At 48000 Hz a sound of 10 s reserves 480000 + 48000 = 528000 frames, or 1056000 samples, one
    // second being slack. The cap of maxFrames + 1 keeps an overstated length from claiming more
    // memory.
    if (seconds > 0)
        out.reserve(2 * static_cast<std::size_t>(std::min<double>(seconds * sampleRate + sampleRate, maxFrames + 1.0)));
    bool tooLong = false;
    // Converts what the resampler is given (none: what it still holds) onto the end.
    const auto convert = [&](const AVFrame* input) {
        const int inFrames = input ? input->nb_samples : 0;
        // An upper bound that counts what the resampler already holds. The output is grown to it
        // and then cut to what was made: room for 1100 frames with 1024 made leaves 2048 new
        // samples.
        const int room = swr_get_out_samples(d.resampler, inFrames);
        if (room <= 0)
            return true;
        const std::size_t at = out.size();
        out.resize(at + 2 * static_cast<std::size_t>(room));
        uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + at);
        const int made = swr_convert(
            d.resampler, &target, room, input ? const_cast<const uint8_t**>(input->extended_data) : nullptr, inFrames);
        if (made < 0)
            return false;
        out.resize(at + 2 * static_cast<std::size_t>(made));
        // Two samples make a frame. Exactly maxFrames frames still pass; one more stops the
        // decoding, and tooLong tells this false from a failed conversion.
        if (static_cast<std::int64_t>(out.size() / 2) > maxFrames) {
            tooLong = true;
            return false;
        }
        return true;
    };
    const auto drain = [&] {
        for (;;) {
            const int received = avcodec_receive_frame(d.codec, d.frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return false;
            const bool converted = convert(d.frame);
            av_frame_unref(d.frame);
            if (!converted)
                return false;
        }
    };

    bool ok = true;
    while (ok && av_read_frame(d.format, d.packet) >= 0) {
        // A packet the decoder refuses is skipped, as a player would.
        if (d.packet->stream_index == index && avcodec_send_packet(d.codec, d.packet) >= 0)
            ok = drain();
        av_packet_unref(d.packet);
    }
    if (ok) {
        // The null packet makes the decoder give up the frames it held back. Only after them may
        // the resampler's remainder be taken, or the end of the sound would be out of order.
        avcodec_send_packet(d.codec, nullptr);
        ok = drain() && convert(nullptr);
    }
    // Tested before ok, which is false in this case too.
    if (tooLong) {
        result.samples = {};
        result.status = DecodedAudio::Status::tooLong;
        return result;
    }
    if (!ok || out.empty()) {
        result.samples = {};
        return result;
    }
    out.shrink_to_fit();
    result.status = DecodedAudio::Status::ok;
    return result;
}

} // namespace halvex
