#pragma once
// Small files of one folder that must survive a kill, a crash or a power
// loss: each write goes to a temporary file that is flushed to the disk and
// then renamed over the old one, so a reader finds the old content or the
// new, whole. Writes, removals and renames are queued and done in their
// order off the caller's thread, since a flush to the disk can take longer
// than a frame; each returns a ticket, and Finished tells how far the
// queue has got. Names are plain file names inside the folder (no "/").
// Calls come from the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kerrow::platform {

class DurableFiles {
 public:
  using Ticket = std::uint64_t;

  virtual ~DurableFiles() = default;
  DurableFiles(const DurableFiles&) = delete;
  DurableFiles& operator=(const DurableFiles&) = delete;

  // The folder, without a trailing "/"; created by the first write.
  virtual std::string Folder() = 0;
  // Replaces the file's content with `bytes`, durably.
  virtual Ticket Write(const std::string& name, std::string bytes) = 0;
  // No file of that name is there afterwards.
  virtual Ticket Remove(const std::string& name) = 0;
  // Renames the file to `newName` inside the folder.
  virtual Ticket Rename(const std::string& name, const std::string& newName) = 0;
  // Every operation up to this ticket has ended: on the disk, or failed
  // (TakeErrors says so). A failed write leaves the old content.
  virtual Ticket Finished() = 0;
  // The failures since the last call, one text each.
  virtual std::vector<std::string> TakeErrors() = 0;
  // Once every queued operation has ended: the content, or nothing when
  // there is no such file or it cannot be read (`error` says which; ""
  // when there is none).
  virtual std::optional<std::string> Read(const std::string& name, std::string& error) = 0;
  // The names of the regular files in the folder, once the queue is done.
  virtual std::vector<std::string> Names() = 0;

 protected:
  DurableFiles() = default;
};

}  // namespace kerrow::platform
