#pragma once
// Captions of the recordings: WebVTT files beside the films in the cache
// (304.mp4 has 304.vtt), and whether the player wants them shown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/player_prefs_controller.h"
#include "platform/files.h"
#include "platform/logs.h"
#include "platform/video.h"

namespace kerrow {

// The cues of a WebVTT text, in the order given, or nothing with `error`
// naming the line at fault. Cue settings, NOTE, STYLE and REGION blocks
// are skipped; tags such as <v Marsh> are dropped from the text.
std::optional<std::vector<platform::Caption>> ParseWebVtt(std::string_view text, std::string& error);

// "…/304.mp4" gives "…/304.vtt"; a path without ".mp4" gives "".
std::string CaptionsPath(const std::string& videoPath);

// The captions of a cached film. No file: none, said in the debug log. A
// file that is not WebVTT, or too large, is skipped with an error line.
std::vector<platform::Caption> CaptionsBeside(platform::Files& files, platform::Logs& logs,
                                              const std::string& videoPath);

// The captions of a cached film, shown as the player last chose; a switch
// of the player's button is kept for the next film.
platform::Captions CaptionsFor(platform::Files& files, platform::Logs& logs, PlayerPrefsController& prefs,
                               const std::string& videoPath);

}  // namespace kerrow
