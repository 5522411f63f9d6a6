// Music streams: an audio file decoded by FFmpeg into 16-bit stereo, kept four buffers ahead
// of an OpenAL source by a service thread; positions are byte offsets of the file's packets.
#include "platform/miles/miles.h"

#include "platform/miles/miles_local.h"
#include "platform/miles/swr_follow.h"

// Opens an audio file, converts its decoded frames to interleaved 16-bit stereo and keeps an
// OpenAL source fed with them. Data moves from the demuxer through decoder and resampler into
// pending, then in blocks into the buffers listed in queued; played buffers return to
// free_buffers. A service pass does this work, on a thread of the stream's own or, for a loopback
// driver, when ail_streams_service_all is called. A stream's lock covers a pass and the calls that
// change playback, while Streams_lock covers the list of open streams. Nothing plays until
// ail_start_stream, which also rewinds.
#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alext.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Four buffers of 4096 frames hold 16384 frames, about 370 ms at 44100 Hz, which is how late a
// refill may come before the source starves.
constexpr int BUFFER_COUNT = 4;
constexpr int BUFFER_FRAMES = 4096;

}  // namespace

struct ail_stream_rec {
    // Not recursive: the helpers that need it expect the caller to hold it, and the end callback
    // runs after it is released.
    std::mutex lock;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream_index = -1;
    int sample_rate = 0;
    int64_t file_size = 0;

    ALuint source = 0;
    ALuint buffers[BUFFER_COUNT] = {};
    // A buffer is either here or in queued; reclaim and refill move it between the two.
    std::vector<ALuint> free_buffers;
    // Queued buffers in play order with the byte position each one starts at.
    std::vector<std::pair<ALuint, int64_t>> queued;

    // Interleaved stereo, so two elements make one frame and size() / 2 is the frame count.
    std::vector<int16_t> pending;   // decoded frames not yet in a buffer
    // Where pending frames came from: (frame index into pending, byte position of its packet).
    std::vector<std::pair<size_t, int64_t>> marks;
    int64_t pending_position = 0;   // byte position of the first pending frame
    bool decoder_drained = false;   // nothing more will come out of the file

    bool started = false;
    bool paused = false;
    // Keeps the callback to one run per play-through; flush_locked clears it, so a seek or restart
    // arms it again.
    bool end_reported = false;
    float volume = 1.0f;
    ail_stream_callback callback = nullptr;

    std::atomic<bool> quit{false};
    std::thread service;
};

namespace {

std::mutex Streams_lock;
std::vector<ail_stream_rec*> Streams;

// Appends one decoded frame to pending, or with a null frame whatever the resampler has buffered.
// A frame that swr_follow_frame refuses adds nothing.
void append_converted(ail_stream_rec* s, AVFrame* in)
{
    if (in != nullptr && !swr_follow_frame(&s->resampler, in, s->sample_rate))
        return;
    // This is an upper bound; pending grows by it first and is cut back below to the frames really
    // written, or to none on an error.
    int out_frames = swr_get_out_samples(s->resampler, in ? in->nb_samples : 0);
    if (out_frames <= 0)
        return;
    size_t at = s->pending.size();
    s->pending.resize(at + size_t(out_frames) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s->pending.data() + at)};
    int got = swr_convert(s->resampler, out, out_frames, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                          in ? in->nb_samples : 0);
    s->pending.resize(at + size_t(got > 0 ? got : 0) * 2);
}

// Decodes until at least frames frames are pending or the file is exhausted.
void decode_ahead(ail_stream_rec* s, size_t frames)
{
    while (s->pending.size() < frames * 2 && !s->decoder_drained) {
        int r = avcodec_receive_frame(s->decoder, s->frame);
        if (r == 0) {
            // The mark is taken before the conversion, so it names the index where this packet's
            // first frame will land.
            if (s->frame->pkt_pos >= 0)
                s->marks.push_back({s->pending.size() / 2, s->frame->pkt_pos});
            append_converted(s, s->frame);
            av_frame_unref(s->frame);
            continue;
        }
        // The decoder has handed out its last frame, which happens only after the null packet
        // below has put it into draining.
        if (r == AVERROR_EOF) {
            append_converted(s, nullptr);   // what the resampler still holds
            s->decoder_drained = true;
            break;
        }
        // The decoder wants input.
        r = av_read_frame(s->format, s->packet);
        // End of file and read errors end the same way: the null packet makes the decoder give up
        // its delayed frames and then report the end.
        if (r < 0) {
            avcodec_send_packet(s->decoder, nullptr);
            continue;
        }
        if (s->packet->stream_index == s->stream_index)
            avcodec_send_packet(s->decoder, s->packet);   // a damaged packet is skipped
        av_packet_unref(s->packet);
    }
}

// Fills and queues free buffers; the caller holds the stream's lock.
void refill(ail_stream_rec* s)
{
    // Stops when no buffer is free or the file has run out. The last buffer of a file may be
    // shorter than BUFFER_FRAMES.
    while (!s->free_buffers.empty()) {
        decode_ahead(s, BUFFER_FRAMES);
        size_t frames = std::min<size_t>(s->pending.size() / 2, BUFFER_FRAMES);
        if (frames == 0)
            return;
        ALuint buffer = s->free_buffers.back();
        s->free_buffers.pop_back();
        // A stereo 16-bit frame is 4 bytes. OpenAL copies the data, so the frames can be erased
        // from pending right after.
        alBufferData(buffer, AL_FORMAT_STEREO16, s->pending.data(), ALsizei(frames * 4), s->sample_rate);
        alSourceQueueBuffers(s->source, 1, &buffer);
        // A mark at index 0 means a packet starts exactly here. Otherwise the buffer begins inside
        // a packet, whose position the previous round left in pending_position.
        if (!s->marks.empty() && s->marks.front().first == 0)
            s->pending_position = s->marks.front().second;
        s->queued.push_back({buffer, s->pending_position});
        s->pending.erase(s->pending.begin(), s->pending.begin() + long(frames * 2));
        // The last mark inside the taken frames becomes the position of what is left.
        size_t keep = 0;
        // With packets of 1152 frames the marks are 0, 1152, 2304 and 3456, and 4608 frames are
        // pending. Taking 4096 leaves 512 frames of the fourth packet, so its position is kept and
        // the next packet's mark will be 512. A mark equal to frames counts too, as it describes
        // the first frame left.
        while (keep < s->marks.size() && s->marks[keep].first <= frames) {
            s->pending_position = s->marks[keep].second;
            ++keep;
        }
        s->marks.erase(s->marks.begin(), s->marks.begin() + long(keep));
        for (auto& m : s->marks)
            m.first -= frames;
    }
}

// Takes played buffers off the source, so the front of queued is the buffer being heard or next to
// be heard. The caller holds the stream's lock.
void reclaim(ail_stream_rec* s)
{
    ALint processed = 0;
    alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !s->queued.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(s->source, 1, &buffer);
        for (size_t i = 0; i < s->queued.size(); ++i)
            if (s->queued[i].first == buffer) {
                s->queued.erase(s->queued.begin() + long(i));
                break;
            }
        s->free_buffers.push_back(buffer);
    }
}

// One service pass; returns the callback to run (outside the lock) when the end was reached.
ail_stream_callback service_locked(ail_stream_rec* s)
{
    if (!s->started || s->paused)
        return nullptr;
    // Reclaiming comes first because refill can only fill buffers that are back in free_buffers.
    reclaim(s);
    refill(s);
    ALint state = AL_INITIAL;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    // A source that ran dry has stopped and does not restart when buffers are queued, so it is
    // played again here.
    if (!s->queued.empty()) {
        if (state != AL_PLAYING)
            alSourcePlay(s->source);   // starved: the refill came late
        return nullptr;
    }
    // Both conditions are needed: the decoder finishes well before the last queued buffers have
    // been heard.
    if (s->decoder_drained && !s->end_reported) {
        s->end_reported = true;
        return s->callback;
    }
    return nullptr;
}

// The callback runs without the stream's lock, so it can call functions that take it, such as
// ail_start_stream to loop the music.
void service_one(ail_stream_rec* s)
{
    ail_stream_callback fn;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        fn = service_locked(s);
    }
    if (fn)
        fn(s);
}

void service_thread(ail_stream_rec* s)
{
    // quit is looked at once per pass, so a close waits for the current pass and its sleep to
    // finish.
    while (!s->quit.load()) {
        service_one(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Drops everything queued and decoded; the caller holds the lock.
void flush_locked(ail_stream_rec* s)
{
    // The source must be stopped before its queue can be detached; after that all four buffers are
    // free again.
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    s->queued.clear();
    s->free_buffers.assign(s->buffers, s->buffers + BUFFER_COUNT);
    s->pending.clear();
    s->marks.clear();
    // The flush also takes the decoder out of draining, without which it would accept no packets
    // after the end of the file. swr_init discards samples of the old position.
    avcodec_flush_buffers(s->decoder);
    swr_init(s->resampler);
    s->decoder_drained = false;
    s->end_reported = false;
}

// Leaves the source stopped with buffers already queued, so the caller decides whether to play.
// The caller holds the lock.
void seek_locked(ail_stream_rec* s, int64_t offset)
{
    flush_locked(s);
    if (offset < 0)
        offset = 0;
    // The start is sought by timestamp in the audio stream, any other offset by byte in the file.
    if (offset == 0)
        avformat_seek_file(s->format, s->stream_index, INT64_MIN, 0, INT64_MAX, 0);
    else
        avformat_seek_file(s->format, -1, INT64_MIN, offset, INT64_MAX, AVSEEK_FLAG_BYTE);
    // The requested offset counts until the first decoded packet brings its own position, which
    // refill prefers.
    s->pending_position = offset;
    refill(s);
}

// Also used for a half-opened stream: each of these calls accepts a pointer that is still null.
void free_decoding(ail_stream_rec* s)
{
    av_packet_free(&s->packet);
    av_frame_free(&s->frame);
    swr_free(&s->resampler);
    avcodec_free_context(&s->decoder);
    avformat_close_input(&s->format);
}

}  // namespace

ail_stream ail_open_stream(ail_driver driver, const char* path, int32_t)
{
    if (!driver || !path)
        return nullptr;
    av_log_set_level(AV_LOG_FATAL);
    auto* s = new ail_stream_rec;
    // Each step runs only if the ones before succeeded, and a single cleanup below handles a
    // failure at whatever point.
    bool ok = avformat_open_input(&s->format, path, nullptr, nullptr) == 0 &&
              avformat_find_stream_info(s->format, nullptr) >= 0;
    const AVCodec* codec = nullptr;
    if (ok) {
        s->stream_index = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        ok = s->stream_index >= 0 && codec;
    }
    if (ok) {
        s->decoder = avcodec_alloc_context3(codec);
        ok = s->decoder &&
             avcodec_parameters_to_context(s->decoder, s->format->streams[s->stream_index]->codecpar) >= 0 &&
             avcodec_open2(s->decoder, codec, nullptr) == 0 && s->decoder->sample_rate > 0;
    }
    if (ok) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        s->sample_rate = s->decoder->sample_rate;
        ok = swr_alloc_set_opts2(&s->resampler, &stereo, AV_SAMPLE_FMT_S16, s->sample_rate, &s->decoder->ch_layout,
                                 s->decoder->sample_fmt, s->decoder->sample_rate, 0, nullptr) == 0 &&
             swr_init(s->resampler) == 0;
    }
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (ok)
        ok = s->packet && s->frame;
    if (ok) {
        // Clears any older error, so the check below reports only on these two calls.
        alGetError();
        alGenSources(1, &s->source);
        alGenBuffers(BUFFER_COUNT, s->buffers);
        ok = alGetError() == AL_NO_ERROR;
    }
    if (!ok) {
        if (s->source)
            alDeleteSources(1, &s->source);
        if (s->buffers[0])
            alDeleteBuffers(BUFFER_COUNT, s->buffers);
        free_decoding(s);
        delete s;
        return nullptr;
    }
    s->file_size = s->format->pb ? avio_size(s->format->pb) : 0;
    alSourcei(s->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s->source, AL_POSITION, 0.0f, 0.0f, -1.0f);
    alSourcei(s->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    s->free_buffers.assign(s->buffers, s->buffers + BUFFER_COUNT);
    {
        std::lock_guard<std::mutex> guard(Streams_lock);
        Streams.push_back(s);
    }
    // The thread starts last because it uses the stream at once. Until ail_start_stream sets
    // started its passes do nothing.
    if (!ail_driver_is_loopback(driver))
        s->service = std::thread(service_thread, s);
    return s;
}

void ail_close_stream(ail_stream s)
{
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> guard(Streams_lock);
        for (size_t i = 0; i < Streams.size(); ++i)
            if (Streams[i] == s) {
                Streams.erase(Streams.begin() + long(i));
                break;
            }
    }
    // The thread is joined before anything is freed, since it may be in the middle of a pass. A
    // loopback stream has no thread to join.
    s->quit.store(true);
    if (s->service.joinable())
        s->service.join();
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    alDeleteSources(1, &s->source);
    alDeleteBuffers(BUFFER_COUNT, s->buffers);
    free_decoding(s);
    delete s;
}

void ail_streams_service_all()
{
    // Works on a copy of the list so that Streams_lock is free while callbacks run; a callback
    // that opens a stream needs it.
    std::vector<ail_stream_rec*> open;
    {
        std::lock_guard<std::mutex> guard(Streams_lock);
        open = Streams;
    }
    for (ail_stream_rec* s : open)
        service_one(s);
}

void ail_streams_close_all()
{
    for (;;) {
        ail_stream_rec* s = nullptr;
        {
            std::lock_guard<std::mutex> guard(Streams_lock);
            if (Streams.empty())
                return;
            // ail_close_stream takes Streams_lock and removes the entry itself, so the stream is
            // only picked here and closed after the lock is released.
            s = Streams.back();
        }
        ail_close_stream(s);
    }
}

void ail_start_stream(ail_stream s)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    seek_locked(s, 0);
    s->started = true;
    s->paused = false;
    if (!s->queued.empty())
        alSourcePlay(s->source);
}

void ail_pause_stream(ail_stream s, int32_t on_off)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    s->paused = on_off != 0;
    if (s->paused) {
        alSourcePause(s->source);
    } else if (s->started && !s->queued.empty()) {
        // Continues a paused source, or starts one that a seek stopped and refilled during the
        // pause.
        alSourcePlay(s->source);
    }
}

void ail_set_stream_position(ail_stream s, int32_t offset)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    seek_locked(s, offset);
    // A paused stream stays silent at its new place until it is continued. Set the position after
    // ail_start_stream, which goes back to 0.
    if (s->started && !s->paused && !s->queued.empty())
        alSourcePlay(s->source);
}

int32_t ail_stream_position(ail_stream s)
{
    if (!s)
        return 0;
    std::lock_guard<std::mutex> guard(s->lock);
    reclaim(s);   // what has been heard no longer counts
    // The answer is as coarse as a buffer: the position of the packet in which the front buffer
    // starts.
    if (!s->queued.empty())
        return int32_t(s->queued.front().second);
    if (s->decoder_drained && s->pending.empty())
        return int32_t(s->file_size);
    return int32_t(s->pending_position);
}

uint32_t ail_stream_status(ail_stream s)
{
    if (!s)
        return AIL_SMP_DONE;
    std::lock_guard<std::mutex> guard(s->lock);
    // queued shrinks only when buffers are reclaimed or flushed, so the status turns to done with
    // the service pass or position query that takes back the last one.
    if (!s->started || (s->decoder_drained && s->queued.empty() && s->pending.empty()))
        return AIL_SMP_DONE;
    return s->paused ? AIL_SMP_STOPPED : AIL_SMP_PLAYING;
}

void ail_stream_volume_pan(ail_stream s, float* volume, float* pan)
{
    if (volume)
        *volume = s ? s->volume : 0.0f;
    // Pan is not stored for streams, so the centre is reported whatever was set.
    if (pan)
        *pan = 0.5f;
}

void ail_set_stream_volume_pan(ail_stream s, float volume, float)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    // Finiteness is tested before clamping, so infinity gives silence and not full volume; 1.7
    // becomes 1.
    s->volume = std::isfinite(volume) ? std::fmin(std::fmax(volume, 0.0f), 1.0f) : 0.0f;
    alSourcef(s->source, AL_GAIN, s->volume);
}

void ail_register_stream_callback(ail_stream s, ail_stream_callback fn)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    // Used from the next end on. If the end was already reported, fn waits for a restart or seek;
    // null turns the report off.
    s->callback = fn;
}
