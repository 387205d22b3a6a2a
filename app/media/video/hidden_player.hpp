#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "media/video/media_player.hpp"

namespace lumarex {

// The hidden, muted, windowless player that reads library files for frames
// and details: software decoding, no network, no playlists, no external or
// referenced files, only the film containers of the format list.
MediaPlayerSettings hiddenPlayerSettings();

// The properties the hidden player gets before a file is loaded, in order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kHiddenPlayerProperties{{
    {"vid", "auto"},
    {"pause", "yes"},
    {"ao", "null"},
    {"aid", "no"},
    {"sid", "no"},
    {"hwdec", "no"},
    {"vd-lavc-threads", "4"},
    {"cache", "no"},
    {"cache-on-disk", "no"},
    {"keep-open", "yes"},
    {"hr-seek", "yes"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"access-references", "no"},
    {"ordered-chapters", "no"},
    {"load-unsafe-playlists", "no"},
    {"prefetch-playlist", "no"},
    {"ytdl", "no"},
    {"demuxer", "lavf"},
    {"demuxer-lavf-o",
     "protocol_whitelist=[file],format_whitelist=[mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,flv,asf,mpeg]"},
}};

}  // namespace lumarex
