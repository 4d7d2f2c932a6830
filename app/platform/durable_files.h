#pragma once
// Small files of one folder that must survive a kill, a crash or a power
// loss as soon as a write returns: each write goes to a temporary file that
// is flushed to the disk and then renamed over the old one, so a reader
// finds the old content or the new, whole. Names are plain file names
// inside the folder (no "/"). All calls on the UI thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerrow::platform {

class DurableFiles {
 public:
  virtual ~DurableFiles() = default;
  DurableFiles(const DurableFiles&) = delete;
  DurableFiles& operator=(const DurableFiles&) = delete;

  // The folder, without a trailing "/".
  virtual std::string Folder() = 0;
  // Replaces the file's content with `bytes`, durably; creates the folder
  // when it is missing. False with `error` set when it failed; the old
  // content then stays.
  virtual bool Write(const std::string& name, std::string_view bytes, std::string& error) = 0;
  // The content, or nothing when there is no such file or it cannot be
  // read (`error` says which; "" when there is none).
  virtual std::optional<std::string> Read(const std::string& name, std::string& error) = 0;
  // True when no file of that name is there afterwards.
  virtual bool Remove(const std::string& name, std::string& error) = 0;
  // Renames the file to `newName` inside the folder.
  virtual bool Rename(const std::string& name, const std::string& newName, std::string& error) = 0;
  // The names of the regular files in the folder.
  virtual std::vector<std::string> Names() = 0;

 protected:
  DurableFiles() = default;
};

}  // namespace kerrow::platform
