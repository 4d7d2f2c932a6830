#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace kerrow::http {

// The prefix under which the recordings folder is served.
inline constexpr std::string_view kRecordingsPrefix = "/recordings/";

// Maps the part of a request path after the prefix (still percent-encoded)
// to a regular file inside `root`. False for anything that is not such a
// file: a folder, a "." or ".." segment, an encoded slash or NUL, a symbolic
// link that leads out of `root`, a missing file.
bool ResolveRecording(const std::filesystem::path& root, std::string_view encodedPath,
                      std::filesystem::path* file);

enum class OpenResult { kOpened, kNotFound, kNoDescriptors };

// Resolves like ResolveRecording, then opens the file once and checks what
// was opened rather than the name: a link or folder swapped in between the
// check and the open cannot lead out of `root`. On kOpened, `*fd` is an open
// read-only descriptor of a regular file inside `root` and `*info` its
// status; the caller closes it.
OpenResult OpenRecording(const std::filesystem::path& root, std::string_view encodedPath, int* fd,
                         struct stat* info);

// A strong validator of a file: its identity, size and modification time
// in nanoseconds, so a file rewritten within one second still changes it.
std::string EntityTag(const struct stat& info);

// RFC 9110 entity-tag comparison of one candidate of an If-Match,
// If-None-Match or If-Range list with `tag`.
bool TagListMatches(std::string_view list, std::string_view tag, bool weak);

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};

enum class RangeKind { kWhole, kPartial, kUnsatisfiable };

// Reads a Range header for a body of `size` bytes: a list of "a-b", "a-"
// and "-n". Unsatisfiable when no range of it is; ranges that overlap or
// lie within kCoalescedGap bytes of each other are sent as one part. An
// absent or malformed header, another unit, more than kMostRanges ranges
// or ranges that stay apart mean the whole body.
inline constexpr int kMostRanges = 16;
inline constexpr uint64_t kCoalescedGap = 80;
RangeKind ParseRange(std::string_view header, uint64_t size, ByteRange* range);

// HTTP date (RFC 9110 IMF-fixdate) of a time in seconds since the epoch,
// and back; ParseHttpDate reads the obsolete RFC 850 and asctime forms too
// and gives -1 for text it cannot read.
std::string FormatHttpDate(int64_t seconds);
// The Date field of an answer: now, formatted once a second per thread.
const std::string& CurrentHttpDate();
int64_t ParseHttpDate(std::string_view text);

// The Content-Type for a file name.
std::string_view ContentTypeFor(const std::filesystem::path& file);

}  // namespace kerrow::http
