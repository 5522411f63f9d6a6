// Decoders may change a stream's channel layout, sample format or rate between frames (MP3
// frames switch between mono and stereo freely), and a resampler fed a frame laid out other
// than it was set up for reads planes that are not there. Before each conversion the resampler
// is set up again for that frame when it differs; a frame it cannot take is dropped.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

inline bool swr_follow_frame(SwrContext** swr, const AVFrame* in, int out_rate)
{
    if (*swr == nullptr || in->ch_layout.nb_channels <= 0 || in->sample_rate <= 0 || in->format < 0)
        return false;
    AVChannelLayout current{};
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int64_t rate = 0;
    bool same = av_opt_get_chlayout(*swr, "in_chlayout", 0, &current) >= 0 &&
                av_opt_get_sample_fmt(*swr, "in_sample_fmt", 0, &format) >= 0 &&
                av_opt_get_int(*swr, "in_sample_rate", 0, &rate) >= 0 &&
                av_channel_layout_compare(&current, &in->ch_layout) == 0 && format == in->format &&
                rate == in->sample_rate && swr_is_initialized(*swr);
    av_channel_layout_uninit(&current);
    if (same)
        return true;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout layout{};
    bool ok = av_channel_layout_copy(&layout, &in->ch_layout) == 0 &&
              swr_alloc_set_opts2(swr, &stereo, AV_SAMPLE_FMT_S16, out_rate, &layout, AVSampleFormat(in->format),
                                  in->sample_rate, 0, nullptr) == 0 &&
              swr_init(*swr) == 0;
    av_channel_layout_uninit(&layout);
    return ok;
}
