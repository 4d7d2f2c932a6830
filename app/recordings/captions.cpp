/*
 * Finds, parses and packages the captions that belong to a video file. CaptionsFor calls
 * CaptionsBeside, which derives the path, reads the file and passes its text to ParseWebVtt, then
 * adds the stored on/off preference. The parser works on string views into the text, block by
 * block between blank lines, and copies text out only when it builds a cue. A failure on the way
 * is logged and leaves an empty cue list, so the film can go on without captions.
 */
#include "recordings/captions.h"
#include "core/numbers.h"

#include <cctype>

namespace kerrow {

namespace {

constexpr std::size_t kMaxCaptionBytes = 256 * 1024;

// The views point into `text`, which must outlive them. Empty text gives one empty line, and "a\n"
// gives "a" and an empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Drops the '\r' of a CRLF ending; otherwise a blank line would not look empty and blocks
    // would run together.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

bool Digits(std::string_view text, std::size_t count) {
  if (text.size() != count) return false;
  // isdigit is undefined for negative values, hence the cast.
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "mm:ss.ttt" or "hh:mm:ss.ttt" (hours of any length), as milliseconds.
std::optional<std::int64_t> Timestamp(std::string_view text) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || !Digits(text.substr(dot + 1), 3)) return std::nullopt;
  std::string_view clock = text.substr(0, dot);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Collects the parts before each colon; the part after the last colon is added below the loop.
  for (std::size_t colon; (colon = clock.find(':', start)) != std::string_view::npos; start = colon + 1) {
    parts.push_back(clock.substr(start, colon - start));
  }
  parts.push_back(clock.substr(start));
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  std::int64_t hours = 0;
  if (parts.size() == 3) {
    // One to four digits are accepted. 9999 hours is 35,996,400,000 ms, more than 32 bits hold, so
    // the sum is done in 64 bits.
    if (parts[0].empty() || parts[0].size() > 4 || !Digits(parts[0], parts[0].size())) return std::nullopt;
    hours = WholeNumber<std::int64_t>(parts[0]).value_or(0);
  }
  std::string_view minutes = parts[parts.size() - 2], seconds = parts.back();
  if (!Digits(minutes, 2) || !Digits(seconds, 2)) return std::nullopt;
  int m = WholeNumber<int>(minutes).value_or(0), s = WholeNumber<int>(seconds).value_or(0);
  if (m > 59 || s > 59) return std::nullopt;
  // "01:00:03.000" gives ((1 * 60 + 0) * 60 + 3) * 1000 + 0 = 3603000.
  return ((hours * 60 + m) * 60 + s) * 1000 + WholeNumber<int>(text.substr(dot + 1)).value_or(0);
}

// Drops markup and reads the three entities a caption needs.
std::string PlainText(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '<') {
      std::size_t close = line.find('>', i);
      // A '<' that is never closed drops the rest of the line.
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (line[i] == '&') {
      bool matched = false;
      for (auto [entity, c] : {std::pair{std::string_view("&amp;"), '&'}, std::pair{std::string_view("&lt;"), '<'},
                               std::pair{std::string_view("&gt;"), '>'}, std::pair{std::string_view("&nbsp;"), ' '}}) {
        if (line.substr(i, entity.size()) == entity) {
          // The space in the table stands for a no-break space, written as the two UTF-8 bytes of
          // U+00A0.
          if (c == ' ') out += "\xC2\xA0";
          else out += c;
          // Output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
          i += entity.size() - 1;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    out += line[i];
  }
  return out;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// One bad cue rejects the whole text: cues read before it are not returned.
std::optional<std::vector<platform::Caption>> ParseWebVtt(std::string_view text, std::string& error) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines = Lines(text);
  std::string_view first = lines.empty() ? std::string_view() : lines[0];
  // After the six letters the line must end or go on with a space or tab, so "WEBVTTX" is refused.
  if (!first.starts_with("WEBVTT") || (first.size() > 6 && first[6] != ' ' && first[6] != '\t')) {
    error = "line 1: not a WebVTT file";
    return std::nullopt;
  }
  std::vector<platform::Caption> cues;
  std::size_t i = 1;
  // The header runs to the first blank line.
  while (i < lines.size() && !lines[i].empty()) ++i;
  while (i < lines.size()) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    // Kept for the error message, because `i` may move past the identifier line. Indexes start at
    // 0, reported lines at 1.
    std::size_t blockStart = i;
    std::size_t blockEnd = i;
    while (blockEnd < lines.size() && !lines[blockEnd].empty()) ++blockEnd;
    std::string_view head = lines[i];
    if (head == "NOTE" || head.starts_with("NOTE ") || head.starts_with("NOTE\t") || head == "STYLE" ||
        head == "REGION") {
      i = blockEnd;
      continue;
    }
    // An optional identifier line stands before the timing line.
    if (head.find("-->") == std::string_view::npos) ++i;
    // The bound is tested first: after a lone identifier `i` equals blockEnd, which may be past
    // the last line.
    if (i >= blockEnd || lines[i].find("-->") == std::string_view::npos) {
      error = "line " + std::to_string(blockStart + 1) + ": a cue without its timing";
      return std::nullopt;
    }
    std::string_view timing = lines[i];
    std::size_t arrow = timing.find("-->");
    std::string startText = Trim(timing.substr(0, arrow));
    std::string rest = Trim(timing.substr(arrow + 3));
    // Cuts off cue settings: "00:02.250 line:85%" leaves "00:02.250". Without settings the search
    // gives npos and the whole text stays.
    std::string endText = rest.substr(0, rest.find_first_of(" \t"));
    auto start = Timestamp(startText);
    auto end = Timestamp(endText);
    if (!start || !end || *end <= *start) {
      error = "line " + std::to_string(i + 1) + ": bad cue timing \"" + std::string(timing) + "\"";
      return std::nullopt;
    }
    platform::Caption cue{*start, *end, {}};
    for (std::size_t line = i + 1; line < blockEnd; ++line) {
      // Joins the lines of a cue without a trailing newline.
      if (!cue.text.empty()) cue.text += '\n';
      cue.text += PlainText(lines[line]);
    }
    cues.push_back(std::move(cue));
    i = blockEnd;
  }
  return cues;
}

std::string CaptionsPath(const std::string& videoPath) {
  // The size test must come first, since `size() - 4` would wrap around on a shorter path. The
  // comparison is case-sensitive.
  if (videoPath.size() < 4 || videoPath.compare(videoPath.size() - 4, 4, ".mp4") != 0) return {};
  return videoPath.substr(0, videoPath.size() - 4) + ".vtt";
}

std::vector<platform::Caption> CaptionsBeside(platform::Files& files, platform::Logs& logs,
                                              const std::string& videoPath) {
  std::string path = CaptionsPath(videoPath);
  if (path.empty() || !files.FileExists(path)) {
    logs.Info("no captions for " + videoPath);
    return {};
  }
  std::string error;
  std::optional<std::string> text = files.ReadFile(path, kMaxCaptionBytes, error);
  if (!text) {
    logs.Error("captions skipped: " + error);
    return {};
  }
  auto cues = ParseWebVtt(*text, error);
  if (!cues) {
    logs.Error("captions skipped: " + path + ": " + error);
    return {};
  }
  return std::move(*cues);
}

platform::Captions CaptionsFor(platform::Files& files, platform::Logs& logs, PlayerPrefsController& prefs,
                               const std::string& videoPath) {
  platform::Captions captions;
  captions.cues = CaptionsBeside(files, logs, videoPath);
  captions.shown = prefs.GetCaptionsOn();
  // Captures `prefs` by reference, so the controller must outlive the returned captions and copies
  // of this callback.
  captions.toggled = [&prefs](bool shown) { prefs.SaveCaptionsOn(shown); };
  return captions;
}

}  // namespace kerrow
