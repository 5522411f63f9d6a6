// Movie decoding through FFmpeg: frames are converted to 32-bit BGRX once decoded and copied
// into the caller's surface format; audio is resampled to 16-bit stereo and queued on the driver.
#include "platform/bink/bink.h"
#include "platform/miles/swr_follow.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Plays a movie on demand: the caller's request for a frame drives all reading and decoding.
// bink_do_frame pumps packets until the wanted picture is in one BGRX buffer, and sound packets
// met on the way go through the resampler to the driver's queue. bink_wait tells when frame_num is
// due, bink_copy_to_buffer converts the held picture, and bink_next_frame just moves the number
// on. The driver below is shared by all movies but consulted in bink_open, so it must be chosen
// before opening; a later change leaves open movies as they are.
ail_driver Sound_driver = nullptr;

}  // namespace

// Private state behind a bink_movie, which owns the FFmpeg objects and the sound queue held here.
// A null sound means the movie plays silently.
struct bink_movie_rec {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int video_index = -1;
    int audio_index = -1;
    // Set once av_read_frame fails, at the end of the file or on an error; from then on the video
    // decoder is only flushed.
    bool demux_done = false;
    // Set when the flushed decoder reports its end, after which no further picture can come.
    bool video_drained = false;
    uint32_t decoded_frame = 0;      // frame_num whose picture is in pixels
    std::vector<uint8_t> pixels;     // width x height x 4, bytes b g r x
    ail_pcm_queue sound = nullptr;
    float volume = 1.0f;
    std::vector<int16_t> pcm;
    std::chrono::steady_clock::time_point start;
    bool started = false;
};

namespace {

// Also frees a half-built record when bink_open fails: the FFmpeg free functions accept members
// that are still null, and only the sound queue needs its own test.
void free_rec(bink_movie_rec* r)
{
    if (r->sound)
        ail_close_pcm_queue(r->sound);
    av_packet_free(&r->packet);
    av_frame_free(&r->frame);
    sws_freeContext(r->scaler);
    swr_free(&r->resampler);
    avcodec_free_context(&r->video);
    avcodec_free_context(&r->audio);
    avformat_close_input(&r->format);
    delete r;
}

// Returns an opened decoder that the caller must free, or null. The stream's parameters are copied
// into the context before opening, because many codecs need their size or extra data from the
// container.
AVCodecContext* open_decoder(AVFormatContext* format, int index)
{
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c || avcodec_parameters_to_context(c, format->streams[index]->codecpar) < 0 ||
        avcodec_open2(c, codec, nullptr) != 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

// Frames are counted by one pass over the video packets: container headers may not say.
uint32_t count_video_frames(const char* path)
{
    // This pass reads a context of its own to the end, so the one bink_open plays from still
    // starts at the first packet.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) != 0)
        return 0;
    uint32_t frames = 0;
    int index = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (index >= 0 && packet && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
            ++frames;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return frames;
}

// Scales to the size fixed at open, whatever size the frame has, so the write always fits pixels.
// If no scaler can be made, the previous picture stays.
void take_picture(bink_movie* m, AVFrame* f)
{
    bink_movie_rec* r = m->internal;
    // The cached context is reused while size and format stay the same and rebuilt when the stream
    // changes them.
    r->scaler = sws_getCachedContext(r->scaler, f->width, f->height, AVPixelFormat(f->format), int(m->width),
                                     int(m->height), AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!r->scaler)
        return;
    uint8_t* out[4] = {r->pixels.data(), nullptr, nullptr, nullptr};
    int pitch[4] = {int(m->width) * 4, 0, 0, 0};
    sws_scale(r->scaler, f->data, f->linesize, 0, f->height, out, pitch);
}

// Drops the frame when the movie has no sound queue or resampler, or when swr_follow_frame returns
// false.
void queue_audio(bink_movie_rec* r, AVFrame* f)
{
    if (!r->sound || !r->resampler || !swr_follow_frame(&r->resampler, f, r->audio->sample_rate))
        return;
    // An upper bound that includes samples still buffered in the resampler; swr_convert then
    // returns the real count per channel, and only that many are pushed.
    int out_frames = swr_get_out_samples(r->resampler, f->nb_samples);
    if (out_frames <= 0)
        return;
    // Two interleaved 16-bit samples per output frame, so 1024 frames need 2048 elements.
    r->pcm.resize(size_t(out_frames) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(r->pcm.data())};
    int got = swr_convert(r->resampler, out, out_frames, const_cast<const uint8_t**>(f->extended_data),
                          f->nb_samples);
    if (got > 0)
        ail_pcm_queue_push(r->sound, r->pcm.data(), got);
}

// One packet may hold several frames, so all are taken before the next packet is sent. The frame
// object is shared with the video path, which holds nothing in it at this point.
void drain_audio(bink_movie_rec* r)
{
    while (r->audio && avcodec_receive_frame(r->audio, r->frame) == 0) {
        queue_audio(r, r->frame);
        av_frame_unref(r->frame);
    }
}

// Decodes the next picture into pixels; false when the movie has none left.
bool decode_next_picture(bink_movie* m)
{
    bink_movie_rec* r = m->internal;
    // The decoder is asked for a picture before it is fed, since it may hold several from earlier
    // packets and can take input again once it has none ready.
    while (!r->video_drained) {
        int got = avcodec_receive_frame(r->video, r->frame);
        if (got == 0) {
            take_picture(m, r->frame);
            av_frame_unref(r->frame);
            return true;
        }
        if (got == AVERROR_EOF) {
            r->video_drained = true;
            break;
        }
        if (r->demux_done) {
            // The null packet starts the flush, which brings out pictures the codec held back for
            // reordering.
            avcodec_send_packet(r->video, nullptr);
            continue;
        }
        if (av_read_frame(r->format, r->packet) < 0) {
            r->demux_done = true;
            continue;
        }
        if (r->packet->stream_index == r->video_index) {
            avcodec_send_packet(r->video, r->packet);
        } else if (r->packet->stream_index == r->audio_index && r->audio) {
            if (avcodec_send_packet(r->audio, r->packet) == 0)
                drain_audio(r);
        }
        // Each packet read must be released, including those of streams that are not played.
        av_packet_unref(r->packet);
    }
    return false;
}

}  // namespace

uint32_t bink_dx8_surface_type(uint32_t device_format)
{
    switch (device_format) {
    case 21:
    case 22: return BINK_SURFACE_32;
    case 23: return BINK_SURFACE_565;
    // Both 15-bit formats share one kind; the copy sets the top bit, so the one with alpha comes
    // out opaque.
    case 24:
    case 25: return BINK_SURFACE_555;
    default: return BINK_SURFACE_UNKNOWN;
    }
}

int32_t bink_open_miles(ail_driver driver) { return driver ? 1 : 0; }

int32_t bink_set_sound_system(bink_sound_open open, ail_driver driver)
{
    // A null or refusing opener clears the driver, and movies opened after that have no sound.
    Sound_driver = open && open(driver) ? driver : nullptr;
    return Sound_driver ? 1 : 0;
}

bink_handle bink_open(const char* path, uint32_t)
{
    if (!path)
        return nullptr;
    av_log_set_level(AV_LOG_FATAL);
    uint32_t frames = count_video_frames(path);
    if (frames == 0)
        return nullptr;

    auto* r = new bink_movie_rec;
    // The steps short-circuit, so after a failure nothing later touches a missing context. A
    // failed avformat_open_input leaves format null, which free_rec accepts.
    bool ok = avformat_open_input(&r->format, path, nullptr, nullptr) == 0 &&
              avformat_find_stream_info(r->format, nullptr) >= 0;
    if (ok) {
        r->video_index = av_find_best_stream(r->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ok = r->video_index >= 0 && (r->video = open_decoder(r->format, r->video_index)) != nullptr;
    }
    // The limit keeps the picture buffer at no more than 4096 x 4096 x 4 bytes, or 64 MiB.
    ok = ok && r->video->width > 0 && r->video->height > 0 && r->video->width <= 4096 && r->video->height <= 4096;
    r->packet = av_packet_alloc();
    r->frame = av_frame_alloc();
    ok = ok && r->packet && r->frame;
    if (!ok) {
        free_rec(r);
        return nullptr;
    }

    AVStream* vs = r->format->streams[r->video_index];
    // The average rate is preferred, then the stream's base rate, then 25 per second. The result
    // is always positive, which the divisions by frame_rate in bink_get_summary and bink_wait rely
    // on.
    AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate
                                                                             : vs->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{25, 1};

    r->audio_index = av_find_best_stream(r->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Sound is optional: a failure in this block leaves a silent movie and does not fail the open.
    if (r->audio_index >= 0 && Sound_driver) {
        r->audio = open_decoder(r->format, r->audio_index);
        if (r->audio && r->audio->sample_rate > 0) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&r->resampler, &stereo, AV_SAMPLE_FMT_S16, r->audio->sample_rate,
                                    &r->audio->ch_layout, r->audio->sample_fmt, r->audio->sample_rate, 0,
                                    nullptr) != 0 ||
                swr_init(r->resampler) != 0)
                swr_free(&r->resampler);
            else
                r->sound = ail_open_pcm_queue(Sound_driver, r->audio->sample_rate, 2);
        }
    }

    auto* m = new bink_movie{};
    m->width = uint32_t(r->video->width);
    m->height = uint32_t(r->video->height);
    m->frames = frames;
    m->frame_num = 1;
    m->frame_rate = uint32_t(rate.num);
    m->frame_rate_div = uint32_t(rate.den);
    m->internal = r;
    // Black until the first decode, so a copy made before bink_do_frame still reads valid memory.
    r->pixels.assign(size_t(m->width) * m->height * 4, 0);
    return m;
}

void bink_close(bink_handle m)
{
    if (!m)
        return;
    free_rec(m->internal);
    delete m;
}

void bink_get_summary(bink_handle m, bink_summary* out)
{
    if (!m || !out)
        return;
    out->width = m->width;
    out->height = m->height;
    out->total_frames = m->frames;
    out->file_frame_rate = m->frame_rate;
    out->file_frame_rate_div = m->frame_rate_div;
    // Computed in 64 bits, as the product soon passes 32. For example, 300 frames at 30000/1001
    // give 300 x 1001 x 1000 / 30000 = 10010 ms.
    out->total_time_ms = uint32_t(uint64_t(m->frames) * m->frame_rate_div * 1000 / m->frame_rate);
}

void bink_set_volume(bink_handle m, uint32_t, int32_t volume)
{
    if (!m)
        return;
    // Negative volumes become silence; 16384 gives 0.5.
    m->internal->volume = float(std::max(volume, 0)) / 32768.0f;
    ail_pcm_queue_set_volume(m->internal->sound, m->internal->volume);
}

int32_t bink_do_frame(bink_handle m)
{
    if (!m)
        return -1;
    bink_movie_rec* r = m->internal;
    // The clock starts at the first decoded frame, not at open, so time spent loading in between
    // does not make the movie late.
    if (!r->started) {
        r->started = true;
        r->start = std::chrono::steady_clock::now();
    }
    // Past the last picture the last one stays.
    while (r->decoded_frame < m->frame_num && decode_next_picture(m))
        ++r->decoded_frame;
    return 0;
}

void bink_next_frame(bink_handle m)
{
    // The number stops at the last frame, so callers detect the end by comparing frame_num with
    // frames.
    if (m && m->frame_num < m->frames)
        ++m->frame_num;
}

int32_t bink_wait(bink_handle m)
{
    // Before the first bink_do_frame there is no start time, so the first frame is due at once.
    if (!m || !m->internal->started)
        return 0;
    bink_movie_rec* r = m->internal;
    // Frame n (1-based) is due (n - 1) x div / rate seconds after the first.
    auto due = r->start + std::chrono::microseconds(int64_t(m->frame_num - 1) * m->frame_rate_div * 1000000 /
                                                    m->frame_rate);
    auto now = std::chrono::steady_clock::now();
    if (now >= due)
        return 0;
    // Sleeps at most 1 ms and reports "not yet", so the caller's loop keeps running while it
    // polls.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(1)));
    return 1;
}

int32_t bink_copy_to_buffer(bink_handle m, void* dest, int32_t pitch, uint32_t height, int32_t x, int32_t y,
                            uint32_t flags)
{
    if (!m || !dest || pitch <= 0)
        return 0;
    // The copy-all bit is removed before the kind is compared. BINK_SURFACE_UNKNOWN then matches
    // no kind and nothing is copied.
    uint32_t kind = flags & ~BINK_SURFACE_COPY_ALL;
    int bytes = kind == BINK_SURFACE_32 ? 4 : (kind == BINK_SURFACE_565 || kind == BINK_SURFACE_555) ? 2 : 0;
    if (bytes == 0)
        return 0;
    // Only the overlap of the frame and the surface is copied.
    int64_t target_w = pitch / bytes;
    int64_t target_h = height;
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // A 640-wide movie at x = -40 on an 800-pixel row gives x0 = 0 and x1 = 600; each row then
    // starts 40 pixels into the source.
    int64_t x1 = std::min<int64_t>(int64_t(x) + m->width, target_w);
    int64_t y1 = std::min<int64_t>(int64_t(y) + m->height, target_h);
    if (x1 <= x0 || y1 <= y0)
        return 0;
    const uint8_t* src = m->internal->pixels.data();
    for (int64_t ty = y0; ty < y1; ++ty) {
        const uint8_t* in = src + ((ty - y) * m->width + (x0 - x)) * 4;
        uint8_t* out = static_cast<uint8_t*>(dest) + ty * pitch + x0 * bytes;
        if (bytes == 4) {
            std::memcpy(out, in, size_t(x1 - x0) * 4);
            continue;
        }
        for (int64_t tx = x0; tx < x1; ++tx, in += 4, out += 2) {
            uint16_t b = in[0], g = in[1], r = in[2];
            // The low bits of each channel are dropped. Pure red (255, 0, 0) becomes 0xF800 in 565
            // and 0xFC00 in 555, where the top bit is always set.
            uint16_t v = kind == BINK_SURFACE_565 ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                                                  : uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            // Written low byte first, so the layout does not depend on the host's byte order or on
            // dest being aligned.
            out[0] = uint8_t(v);
            out[1] = uint8_t(v >> 8);
        }
    }
    return 0;
}
