// Voice memos through FFmpeg: its native AAC encoder and the MPEG-4 muxer in
// its .m4a flavour, writing through a file descriptor that we created
// exclusively.
#include "AudioModule.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace halvex {

namespace {

constexpr int ioBufferSize = 64 * 1024;
constexpr int maxNameAttempts = 10000;

// The program keeps no log: the libraries stay silent.
void quietLibraries()
{
    // The log level is global to the process, so setting it once covers every later writer.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// FFmpeg's output callback; `opaque` points at the writer's m_fd. A short write continues from
// `done`, an interrupted one is repeated, and any other error goes back as a negative AVERROR
// code.
int writeToFd(void* opaque, uint8_t* buffer, int size)
{
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buffer + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

// Encodes interleaved float samples into one memo file. write() splits them into planes and queues
// them in m_fifo, full blocks go through the encoder to the muxer, and finish() flushes the
// remainder and completes the file. open() must succeed before write() or finish() is called;
// after a failed open(), abandon() comes next.
class AacMemoWriter final : public AudioMemoWriter {
public:
    AacMemoWriter(int fd, std::filesystem::path path, int sampleRate, int inputChannels)
        : m_fd(fd),
          m_path(std::move(path)),
          m_sampleRate(sampleRate),
          m_inputChannels(inputChannels),
          m_channels(inputChannels > 2 ? 2 : inputChannels)
    {
    }

    // A writer dropped without finish() or discard() still completes its file, so the memo
    // recorded so far is kept.
    ~AacMemoWriter() override
    {
        if (!m_closed)
            finish();
        release();
    }

    const std::filesystem::path& path() const override { return m_path; }
    int channels() const override { return m_channels; }

    // Builds encoder, muxer, output and buffers in that order. A failure returns at once and
    // leaves what was already allocated to release().
    bool open()
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec || m_channels < 1)
            return false;
        // "ipod" is FFmpeg's name for the .m4a muxer. The path serves only as a name here; the
        // bytes go through m_io to the open descriptor.
        if (avformat_alloc_output_context2(&m_format, nullptr, "ipod", m_path.c_str()) < 0 || !m_format)
            return false;
        m_stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        if (!m_stream || !m_codec)
            return false;
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = m_sampleRate;
        av_channel_layout_default(&m_codec->ch_layout, m_channels);
        m_codec->bit_rate = bitRate;
        m_codec->time_base = AVRational{ 1, m_sampleRate };
        // This container keeps the codec's setup data in its header, not in the packets. The flag
        // must be set before avcodec_open2, and the parameters are copied after it so that they
        // include that data.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_codec, codec, nullptr) < 0)
            return false;
        if (avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0)
            return false;
        m_stream->time_base = AVRational{ 1, m_sampleRate };

        auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
        if (!buffer)
            return false;
        m_io = avio_alloc_context(buffer, ioBufferSize, 1, &m_fd, nullptr, writeToFd, audio_module::seekDescriptor);
        if (!m_io) {
            // Without a context the buffer still belongs to this method; once m_io exists,
            // release() frees it from there.
            av_free(buffer);
            return false;
        }
        // The MPEG-4 muxer goes back to fill in sizes when the file is completed, so it needs a
        // seekable output.
        m_io->seekable = AVIO_SEEKABLE_NORMAL;
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_write_header(m_format, nullptr) < 0)
            return false;

        // The encoder's block size is known only after it is opened; 1024 stands in when it
        // reports none.
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_channels, m_frameSize * 4);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_fifo || !m_frame || !m_packet)
            return false;
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_sampleRate;
        m_frame->nb_samples = m_frameSize;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0)
            return false;
        return av_frame_get_buffer(m_frame, 0) >= 0;
    }

    // Used when open() failed: nothing of the file may stay.
    void abandon()
    {
        // Marking the writer closed keeps the destructor from calling finish() on half-built
        // encoder state.
        m_closed = true;
        release();
        ::unlink(m_path.c_str());
    }

    // Empty input succeeds while the writer is open; after closing, every call fails. With blocks
    // of 1024, 2500 frames written to an empty queue encode two blocks and leave 452 waiting for
    // the next call or finish().
    bool write(const float* samples, int frames) override
    {
        if (m_closed || frames <= 0)
            return !m_closed;
        splitChannels(samples, frames);
        void* planes[2] = { m_planes[0].data(), m_channels > 1 ? m_planes[1].data() : nullptr };
        if (av_audio_fifo_write(m_fifo, planes, frames) < frames)
            return false;
        bool ok = true;
        while (av_audio_fifo_size(m_fifo) >= m_frameSize)
            ok = encodeFromFifo(m_frameSize) && ok;
        return ok;
    }

    // Works once: a second call returns false even when the first succeeded. The library objects
    // stay allocated until the destructor runs.
    bool finish() override
    {
        if (m_closed)
            return false;
        // Each step stands to the left of `&& ok`, so a failure is remembered but the later steps,
        // closing the descriptor among them, still run.
        bool ok = true;
        if (const int rest = av_audio_fifo_size(m_fifo); rest > 0)
            ok = encodeFromFifo(rest) && ok;
        // A null frame tells the encoder that no more input comes, so that it hands out the
        // packets it still holds.
        ok = avcodec_send_frame(m_codec, nullptr) >= 0 && ok;
        ok = drainPackets() && ok;
        ok = av_write_trailer(m_format) >= 0 && ok;
        // Buffered bytes must reach the descriptor before the error check, fsync and close, or a
        // late write failure would go unnoticed.
        avio_flush(m_io);
        ok = m_io->error == 0 && ok;
        ok = ::fsync(m_fd) == 0 && ok;
        ok = closeFd() && ok;
        m_closed = true;
        // A file without a single sample plays nowhere: it is no memo.
        ok = m_nextPts > 0 && ok;
        if (!ok)
            ::unlink(m_path.c_str());
        return ok;
    }

    // Skips the encoder flush and the trailer, since the file is removed anyway; the destructor
    // then only releases memory.
    void discard() override
    {
        m_closed = true;
        closeFd();
        ::unlink(m_path.c_str());
    }

private:
    // Fills m_planes with the file's channels of the interleaved input.
    void splitChannels(const float* samples, int frames)
    {
        const auto count = static_cast<size_t>(frames);
        for (int c = 0; c < m_channels; ++c)
            m_planes[c].resize(count);
        // Mono and stereo are copied channel by channel, without mixing.
        if (m_inputChannels <= 2) {
            for (size_t f = 0; f < count; ++f)
                for (int c = 0; c < m_channels; ++c)
                    m_planes[c][f] = samples[f * static_cast<size_t>(m_inputChannels) + static_cast<size_t>(c)];
            return;
        }
        // Even input channels are averaged into the left side, odd ones into the right. Five
        // channels give left = 3 (0, 2, 4) and right = 2 (1, 3); dividing by these counts keeps
        // the mix within the range of the input.
        const int left = (m_inputChannels + 1) / 2;
        const int right = m_inputChannels / 2;
        for (size_t f = 0; f < count; ++f) {
            const float* frame = samples + f * static_cast<size_t>(m_inputChannels);
            float l = 0, r = 0;
            for (int c = 0; c < m_inputChannels; ++c)
                (c % 2 == 0 ? l : r) += frame[c];
            m_planes[0][f] = l / static_cast<float>(left);
            m_planes[1][f] = r / static_cast<float>(right);
        }
    }

    bool encodeFromFifo(int frames)
    {
        // The encoder may still hold a reference to the previous frame's buffers; this gives the
        // frame its own before they are overwritten.
        if (av_frame_make_writable(m_frame) < 0)
            return false;
        m_frame->nb_samples = frames;
        if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), frames) < frames)
            return false;
        // Timestamps count sample frames: with blocks of 1024 they run 0, 1024, 2048. Only the
        // last block, from finish(), may be shorter.
        m_frame->pts = m_nextPts;
        m_nextPts += frames;
        if (avcodec_send_frame(m_codec, m_frame) < 0)
            return false;
        return drainPackets();
    }

    // Moves all packets that are ready from the encoder to the muxer. EAGAIN means it wants more
    // input, EOF that the flush is complete; both are normal ends.
    bool drainPackets()
    {
        for (;;) {
            const int got = avcodec_receive_packet(m_codec, m_packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // avformat_write_header may have replaced the stream's time base, so the encoder's
            // timestamps are converted to the one now in force.
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            if (av_interleaved_write_frame(m_format, m_packet) < 0)
                return false;
        }
    }

    // Resetting m_fd makes repeated calls harmless: finish(), discard() and release() can each
    // come here without closing a reused descriptor number.
    bool closeFd()
    {
        if (m_fd < 0)
            return true;
        const bool ok = ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

    // Can run on partly built state and more than once, as after abandon(), because each pointer
    // is null once freed. The stream needs no call of its own: it goes with m_format.
    void release()
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        if (m_fifo)
            av_audio_fifo_free(m_fifo);
        m_fifo = nullptr;
        avcodec_free_context(&m_codec);
        if (m_io) {
            // Freed through the context, because libavformat may have replaced the buffer that
            // open() allocated.
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        if (m_format) {
            m_format->pb = nullptr;
            avformat_free_context(m_format);
            m_format = nullptr;
        }
        closeFd();
    }

    // m_io keeps this field's address, so the object must stay in place while the output is in
    // use.
    int m_fd;
    std::filesystem::path m_path;
    int m_sampleRate;
    int m_inputChannels;
    int m_channels;
    bool m_closed = false;

    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVIOContext* m_io = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_frameSize = 1024;
    // Sample frames taken from the queue for encoding so far; still 0 at the end of finish() means
    // an empty memo.
    int64_t m_nextPts = 0;
    std::vector<float> m_planes[2];
};

// Creates the first free memo name in the folder; -1 when none can be created.
int createMemoFile(const std::filesystem::path& folder, std::int64_t startSeconds, std::filesystem::path& path)
{
    // A taken name leads to the next: memo-100.m4a, then memo-100-2.m4a. Any other error ends the
    // search, as another name would not cure it.
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        // snprintf, not string concatenation: GCC 12 misreads the latter at -O3.
        char name[64];
        if (attempt == 1)
            std::snprintf(name, sizeof name, "memo-%lld.m4a", static_cast<long long>(startSeconds));
        else
            std::snprintf(name, sizeof name, "memo-%lld-%d.m4a", static_cast<long long>(startSeconds), attempt);
        path = folder / name;
        // O_EXCL makes the check for a free name and the creation one step, so an existing file is
        // never overwritten; mode 0600 limits access to the user.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

// Arguments are checked before any file is created. A null result means bad arguments, no file, or
// an encoder that failed to open, in which case the new file is unlinked.
std::unique_ptr<AudioMemoWriter> audio_module::createMemoWriter(
    const std::filesystem::path& folder, std::int64_t startSeconds, int sampleRate, int inputChannels)
{
    quietLibraries();
    if (sampleRate <= 0 || inputChannels <= 0 || folder.empty())
        return nullptr;
    std::filesystem::path path;
    const int fd = createMemoFile(folder, startSeconds, path);
    if (fd < 0)
        return nullptr;
    auto writer = std::make_unique<AacMemoWriter>(fd, path, sampleRate, inputChannels);
    if (!writer->open()) {
        writer->abandon();
        return nullptr;
    }
    return writer;
}

// FFmpeg's seek callback. AVSEEK_SIZE asks for the file's size without moving the position, and
// AVSEEK_FORCE is masked out because lseek does not know it.
int64_t audio_module::seekDescriptor(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st { };
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

} // namespace halvex
