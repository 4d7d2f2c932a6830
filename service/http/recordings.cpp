/*
 * Turns the text of a recording request into checked values: a path into an open file, a Range
 * header into one byte span, tags and dates into comparisons. OpenRecording starts from
 * ResolveRecording, which decodes the path, walks its segments and compares canonical paths, and
 * then repeats the containment check on the descriptor itself. Bad input comes back as false, an
 * enum value or -1, so callers read the output arguments only after a success. The one state kept
 * between calls is the per-thread text in CurrentHttpDate.
 */
#include "http/recordings.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <vector>
#include <unistd.h>

#include "http/fields.h"

namespace kerrow::http {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once and appends to `*out`, which may hold a partial result when this returns false.
// "%2541" becomes the text "%41", since decoded bytes are not scanned again.
bool Decode(std::string_view in, std::string* out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      *out += in[i];
      continue;
    }
    // The length test comes first so that a cut-off escape is never read past its end: for "%4", i
    // + 2 is 2 and the size is 2, so it is refused.
    if (i + 2 >= in.size() || Hex(in[i + 1]) < 0 || Hex(in[i + 2]) < 0) return false;
    char c = static_cast<char>(Hex(in[i + 1]) * 16 + Hex(in[i + 2]));
    // An encoded separator or NUL would change what the path means.
    if (c == '/' || c == '\\' || c == '\0') return false;
    *out += c;
    i += 2;
  }
  return true;
}

bool ParseNumber(std::string_view text, uint64_t* value) {
  // Nineteen nines still fit in 64 bits, so the sum below cannot overflow. Leading zeros count
  // towards the limit too.
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool ResolveRecording(const std::filesystem::path& root, std::string_view encodedPath,
                      std::filesystem::path* file) {
  // Cut before decoding, so an encoded "%3F" or "%23" stays part of the file name.
  if (auto q = encodedPath.find_first_of("?#"); q != std::string_view::npos)
    encodedPath = encodedPath.substr(0, q);
  std::string decoded;
  if (encodedPath.empty() || !Decode(encodedPath, &decoded)) return false;
  std::filesystem::path relative;
  std::size_t start = 0;
  // The `<=` gives a trailing slash one more, empty segment: for "EN/" start reaches 3, the size,
  // and the path is refused.
  while (start <= decoded.size()) {
    std::size_t slash = decoded.find('/', start);
    std::string segment = decoded.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos)
      return false;
    relative /= segment;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  // The root may itself be reached through a link, so both sides must be canonical before they are
  // compared.
  std::filesystem::path base = std::filesystem::canonical(root, ec);
  if (ec) return false;
  std::filesystem::path target = std::filesystem::canonical(base / relative, ec);
  if (ec) return false;
  // A symbolic link inside the folder must still end inside it.
  auto [rootEnd, _] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  // The comparison goes by path component: "/srv/rec" is no prefix of "/srv/rec2/a.mp4", though it
  // is one as plain text.
  if (rootEnd != base.end()) return false;
  if (!std::filesystem::is_regular_file(target, ec)) return false;
  *file = target;
  return true;
}

OpenResult OpenRecording(const std::filesystem::path& root, std::string_view encodedPath, int* fd,
                         struct stat* info) {
  std::filesystem::path file;
  if (!ResolveRecording(root, encodedPath, &file)) return OpenResult::kNotFound;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::canonical(root, ec);
  if (ec) return OpenResult::kNotFound;
  // Non-blocking: a FIFO swapped in must not hold the thread in open().
  int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // Running out of descriptors, in the process or the whole system, says nothing about the file,
  // so it is kept apart from "not found".
  if (opened < 0) return errno == EMFILE || errno == ENFILE ? OpenResult::kNoDescriptors : OpenResult::kNotFound;
  // Every refusal after the open goes through here, so the descriptor does not leak.
  auto refuse = [&] {
    ::close(opened);
    return OpenResult::kNotFound;
  };
  if (::fstat(opened, info) != 0 || !S_ISREG(info->st_mode)) return refuse();
  // The kernel's name of what was opened, whatever the path says now.
  char link[64];
  // If /proc is not mounted, the link cannot be read and the recording counts as not found.
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", opened);
  std::filesystem::path actual = std::filesystem::read_symlink(link, ec);
  if (ec) return refuse();
  auto [rootEnd, _] = std::mismatch(base.begin(), base.end(), actual.begin(), actual.end());
  if (rootEnd != base.end()) return refuse();
  int flags = ::fcntl(opened, F_GETFL);
  if (flags >= 0) ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
  *fd = opened;
  return OpenResult::kOpened;
}

std::string EntityTag(const struct stat& info) {
  // Four numbers of up to 16 hex digits, three dashes, two quotes and the NUL need at most 70
  // bytes.
  char tag[96];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx-%lx\"", static_cast<unsigned long long>(info.st_ino),
                static_cast<unsigned long long>(info.st_size), static_cast<unsigned long long>(info.st_mtim.tv_sec),
                static_cast<long>(info.st_mtim.tv_nsec));
  return tag;
}

// `tag` is a strong tag with its quotes, as EntityTag builds it. For the list `"a", W/"b"` and the
// tag `"b"`, only a weak comparison matches; an empty list matches nothing.
bool TagListMatches(std::string_view list, std::string_view tag, bool weak) {
  if (TrimOws(list) == "*") return true;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = TrimOws(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    bool isWeak = item.starts_with("W/");
    if (isWeak) {
      // A weak tag never matches strongly.
      if (!weak) continue;
      item.remove_prefix(2);
    }
    if (item == tag) return true;
  }
  return false;
}

RangeKind ParseRange(std::string_view header, uint64_t size, ByteRange* range) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size() ||
      !std::equal(kUnit.begin(), kUnit.end(), header.begin(),
                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
    return RangeKind::kWhole;
  header.remove_prefix(kUnit.size());
  std::vector<ByteRange> wanted;
  // Counts ranges beyond the end as well, which tells "bytes=," (no range, whole body) from
  // "bytes=10-" on 10 bytes (unsatisfiable).
  int parts = 0;
  while (true) {
    std::size_t comma = header.find(',');
    std::string_view part = TrimOws(header.substr(0, comma));
    // A many-ranged header is a way to make one request cost a lot: ignored.
    if (!part.empty() && ++parts > kMostRanges) return RangeKind::kWhole;
    if (!part.empty()) {
      std::size_t dash = part.find('-');
      if (dash == std::string_view::npos) return RangeKind::kWhole;
      std::string_view from = part.substr(0, dash), to = part.substr(dash + 1);
      uint64_t a = 0, b = 0;
      if (from.empty()) {
        if (!ParseNumber(to, &b)) return RangeKind::kWhole;
        // For 10 bytes "-3" gives 7-9 and "-30" gives 0-9. "-0", or any suffix of an empty body,
        // adds nothing.
        if (b > 0 && size > 0) wanted.push_back({b >= size ? 0 : size - b, size - 1});
      } else {
        if (!ParseNumber(from, &a)) return RangeKind::kWhole;
        if (to.empty()) b = UINT64_MAX;
        else if (!ParseNumber(to, &b) || b < a) return RangeKind::kWhole;
        // `a < size` means size is at least 1, so size - 1 cannot wrap; it also cuts an open end
        // to the last byte.
        if (a < size) wanted.push_back({a, std::min(b, size - 1)});
      }
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  if (parts == 0) return RangeKind::kWhole;
  if (wanted.empty()) return RangeKind::kUnsatisfiable;
  // Overlapping or nearly touching ranges are sent as one; ranges that stay
  // apart would need a multipart answer, and the whole body is sent instead.
  std::sort(wanted.begin(), wanted.end(), [](const ByteRange& x, const ByteRange& y) { return x.first < y.first; });
  ByteRange merged = wanted.front();
  for (const ByteRange& next : wanted) {
    // The first test keeps the unsigned subtraction from wrapping when ranges overlap. 0-0 and
    // 80-90 merge into 0-90, gap included; 0-0 and 200-300 do not.
    if (next.first > merged.last && next.first - merged.last > kCoalescedGap) return RangeKind::kWhole;
    // A later range may end earlier: 0-9 followed by 2-3 must still end at 9.
    merged.last = std::max(merged.last, next.last);
  }
  *range = merged;
  return RangeKind::kPartial;
}

std::string FormatHttpDate(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// Needs no lock, as each thread has its own text. The reference stays valid on that thread, but a
// later call may change what it holds.
const std::string& CurrentHttpDate() {
  thread_local int64_t second = -1;
  thread_local std::string text;
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now != second) {
    second = now;
    text = FormatHttpDate(now);
  }
  return text;
}

int64_t ParseHttpDate(std::string_view text) {
  std::string copy(text);
  // Clears the fields for each format, since a failed attempt may have filled some. strptime stops
  // at text it does not need, so the end must be checked as well.
  auto read = [&](const char* format, std::tm* tm) {
    *tm = std::tm{};
    const char* end = strptime(copy.c_str(), format, tm);
    return end && *end == '\0';
  };
  std::tm tm{};
  // IMF-fixdate, then the two obsolete forms every recipient must still read.
  if (read("%a, %d %b %Y %H:%M:%S GMT", &tm) || read("%a %b %e %H:%M:%S %Y", &tm))
    return static_cast<int64_t>(timegm(&tm));
  if (!read("%A, %d-%b-%y %H:%M:%S GMT", &tm)) return -1;
  // A two-digit year more than 50 years ahead is the last such year past.
  std::time_t now = std::time(nullptr);
  std::tm today{};
  gmtime_r(&now, &today);
  // In 2024 tm_year is 124, so "94" gives 100 + 94 = 194; that is over 174 and becomes 94, the
  // year 1994.
  int year = today.tm_year - today.tm_year % 100 + tm.tm_year % 100;
  if (year > today.tm_year + 50) year -= 100;
  tm.tm_year = year;
  return static_cast<int64_t>(timegm(&tm));
}

std::string_view ContentTypeFor(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".mp4") return "video/mp4";
  if (ext == ".webm") return "video/webm";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".vtt") return "text/vtt; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace kerrow::http
