#pragma once
// Files of the app's private persistent data folder. Paths are absolute,
// UTF-8, with "/" between folders. All calls on the UI thread; none blocks
// longer than the file operation itself.

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerrow::platform {

class Files {
 public:
  virtual ~Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // The persistent data folder, without a trailing "/": the recordings
  // cache, with the text bundles in "Resources/" below it. Nothing else
  // lives there (preferences and the debug log are kept elsewhere).
  virtual std::string DataFolder() = 0;
  // True when a regular file (not a folder) is at `path`.
  virtual bool FileExists(const std::string& path) = 0;
  // Creates the folder with its missing parents. True when it exists
  // afterwards; otherwise false with `error` set.
  virtual bool CreateFolders(const std::string& path, std::string& error) = 0;
  // Creates an empty file, or empties an existing one.
  virtual bool CreateEmptyFile(const std::string& path, std::string& error) = 0;
  // Replaces the file's content with `bytes`. A reader sees the old content
  // or the new, never a part: a failed write leaves the old file as it was.
  virtual bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) = 0;
  // Regular files directly inside `folder` (absolute paths), no folders.
  virtual std::vector<std::string> FilesIn(const std::string& folder) = 0;
  // True when no file is at `path` afterwards.
  virtual bool RemoveFile(const std::string& path, std::string& error) = 0;
  // Moves `from` to `to`, replacing it.
  virtual bool MoveFile(const std::string& from, const std::string& to, std::string& error) = 0;
  // The whole file when it exists and holds at most `maxBytes`; otherwise
  // nothing, with `error` set.
  virtual std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes, std::string& error) = 0;
  // Bytes free for this user on the file system of `folder`, -1 when unknown.
  virtual std::int64_t FreeBytes(const std::string& folder) = 0;
  // The last write time (UTC), or nothing when there is no file at `path`.
  virtual std::optional<std::chrono::system_clock::time_point> LastWriteTime(const std::string& path) = 0;

 protected:
  Files() = default;
};

}  // namespace kerrow::platform
