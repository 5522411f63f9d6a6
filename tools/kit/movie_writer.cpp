// AVI writer on libavformat/libavcodec: every frame a key frame, so any frame decodes alone.
#include "tools/kit/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <vector>

namespace {

// Encodes pictures drawn by a callback as MPEG-4 video, adds a generated sine tone as stereo PCM
// when a sample rate is given, and muxes both. kit_movie_write sets up streams and encoders and
// writes the header, then takes each frame through draw, RGB to YUV conversion and write_packets,
// which moves packets from an encoder to the muxer. The flag ok carries a failure past the
// remaining steps to one shared cleanup. The gradient stands in when the caller passes no draw
// function.
void draw_gradient(int32_t frame, uint8_t* rgb, int32_t w, int32_t h, void*)
{
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = rgb + (size_t(y) * w + x) * 3;
            // Dividing by w - 1 makes the last column exactly 255: with w = 64, x = 63 gives 63 *
            // 255 / 63. A side of one pixel divides by 1 instead of 0.
            p[0] = uint8_t((x * 255) / (w > 1 ? w - 1 : 1));
            p[1] = uint8_t((y * 255) / (h > 1 ? h - 1 : 1));
            p[2] = uint8_t(frame * 40);
        }
}

// Sends one frame, then receives until the encoder wants more input (EAGAIN) or has ended (EOF). A
// null frame starts draining, after which the encoder accepts no more frames, so null comes once
// per encoder, at the end.
bool write_packets(AVFormatContext* out, AVCodecContext* enc, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(enc, frame) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    bool ok = pkt != nullptr;
    while (ok) {
        int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0) {
            ok = false;
            break;
        }
        // The muxer may replace the stream's time base when the header is written, so packet times
        // are converted from the encoder's units here.
        av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        ok = av_interleaved_write_frame(out, pkt) >= 0;
    }
    av_packet_free(&pkt);
    return ok;
}

}  // namespace

bool kit_movie_write(const std::string& path, const kit_movie& m, kit_movie_draw draw, void* user)
{
    // YUV 4:2:0 halves the colour planes both ways, hence even sides. The OR has its low bit set
    // if either side is odd: 64 | 47 = 111.
    if (m.width <= 0 || m.height <= 0 || (m.width | m.height) & 1 || m.frames <= 0 || m.fps <= 0)
        return false;
    if (!draw)
        draw = draw_gradient;
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0 || !out)
        return false;

    bool ok = true;
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* vs = avformat_new_stream(out, nullptr);
    AVCodecContext* venc = vcodec ? avcodec_alloc_context3(vcodec) : nullptr;
    ok = vs && venc;
    if (ok) {
        venc->width = m.width;
        venc->height = m.height;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->time_base = AVRational{1, m.fps};
        venc->framerate = AVRational{m.fps, 1};
        venc->gop_size = 1;
        venc->max_b_frames = 0;
        venc->bit_rate = 800000;
        // The flag has to be set before avcodec_open2, which then puts the codec headers in
        // extradata for the parameter copy after it.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(venc, vcodec, nullptr) == 0 && avcodec_parameters_from_context(vs->codecpar, venc) >= 0;
        vs->time_base = venc->time_base;
        vs->avg_frame_rate = venc->framerate;
    }

    AVStream* as = nullptr;
    AVCodecContext* aenc = nullptr;
    if (ok && m.sample_rate > 0) {
        const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        as = avformat_new_stream(out, nullptr);
        aenc = acodec ? avcodec_alloc_context3(acodec) : nullptr;
        ok = as && aenc;
        if (ok) {
            aenc->sample_fmt = AV_SAMPLE_FMT_S16;
            aenc->sample_rate = m.sample_rate;
            aenc->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
            aenc->time_base = AVRational{1, m.sample_rate};
            ok = avcodec_open2(aenc, acodec, nullptr) == 0 && avcodec_parameters_from_context(as->codecpar, aenc) >= 0;
            as->time_base = aenc->time_base;
        }
    }

    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(out, nullptr) >= 0;

    SwsContext* sws = ok ? sws_getContext(m.width, m.height, AV_PIX_FMT_RGB24, m.width, m.height, AV_PIX_FMT_YUV420P,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr)
                         : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    ok = ok && sws && picture && sound;
    if (ok) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = m.width;
        picture->height = m.height;
        ok = av_frame_get_buffer(picture, 0) >= 0;
    }
    std::vector<uint8_t> rgb(size_t(m.width) * m.height * 3);
    int64_t audio_written = 0;
    for (int32_t i = 0; ok && i < m.frames; ++i) {
        draw(i, rgb.data(), m.width, m.height, user);
        // The encoder may still hold the last picture's buffer; this gives the frame its own copy
        // in that case, so the conversion does not overwrite pixels in use.
        ok = av_frame_make_writable(picture) >= 0;
        const uint8_t* src[1] = {rgb.data()};
        int src_pitch[1] = {m.width * 3};
        sws_scale(sws, src, src_pitch, 0, m.height, picture->data, picture->linesize);
        picture->pts = i;
        ok = ok && write_packets(out, venc, vs, picture);
        if (ok && aenc) {
            // Counting from the start keeps rounding from adding up: 22050 Hz at 24 fps gives
            // totals of 918, 1837, 2756 and 3675, so 918, 919, 919 and 919 samples a frame.
            int64_t due = int64_t(i + 1) * m.sample_rate / m.fps;
            av_frame_unref(sound);
            sound->format = AV_SAMPLE_FMT_S16;
            sound->sample_rate = m.sample_rate;
            sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
            sound->nb_samples = int(due - audio_written);
            // A sample rate below fps leaves the first frame with zero samples, which fails the
            // write.
            ok = sound->nb_samples > 0 && av_frame_get_buffer(sound, 0) >= 0;
            auto* pcm = ok ? reinterpret_cast<int16_t*>(sound->data[0]) : nullptr;
            for (int s = 0; ok && s < sound->nb_samples; ++s) {
                // Time counts from the start of the movie, so the sine runs on across frame
                // borders without a click.
                double t = double(audio_written + s) / m.sample_rate;
                auto v = int16_t(std::lround(std::sin(6.283185307 * m.tone_frequency * t) * 8000.0));
                pcm[2 * s] = pcm[2 * s + 1] = v;
            }
            sound->pts = audio_written;
            audio_written = due;
            ok = ok && write_packets(out, aenc, as, sound);
        }
    }
    // Packets still inside the encoders have to reach the muxer before the trailer closes the
    // file.
    if (ok)
        ok = write_packets(out, venc, vs, nullptr) && (!aenc || write_packets(out, aenc, as, nullptr));
    if (ok)
        ok = av_write_trailer(out) >= 0;

    av_frame_free(&picture);
    av_frame_free(&sound);
    sws_freeContext(sws);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}
