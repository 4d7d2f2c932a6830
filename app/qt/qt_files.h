/*
 * Declares two ways to work with files: QtFiles acts before it returns and reports through its
 * results and `error`, while QtDurableFiles hands out a ticket and acts later on its worker
 * thread. A ticket is done once Finished() has reached it, and TakeErrors() tells what failed.
 */
#pragma once
// The files of the data folder on Qt's file classes.

#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/durable_files.h"
#include "platform/files.h"

namespace kerrow::qt {

class QtFiles : public platform::Files {
 public:
  explicit QtFiles(const QString& dataFolder);
  std::string DataFolder() override;
  bool FileExists(const std::string& path) override;
  bool CreateFolders(const std::string& path, std::string& error) override;
  bool CreateEmptyFile(const std::string& path, std::string& error) override;
  bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) override;
  std::vector<std::string> FilesIn(const std::string& folder) override;
  bool RemoveFile(const std::string& path, std::string& error) override;
  bool MoveFile(const std::string& from, const std::string& to, std::string& error) override;
  std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes, std::string& error) override;
  std::optional<std::chrono::system_clock::time_point> LastWriteTime(const std::string& path) override;
  std::int64_t FreeBytes(const std::string& folder) override;

 private:
  std::string dataFolder_;
};

// POSIX files under the hood (write, fsync, rename, fsync of the folder),
// on a thread of their own that works the queue in order.
class QtDurableFiles : public platform::DurableFiles {
 public:
  explicit QtDurableFiles(const QString& folder);
  // Finishes what is queued first.
  ~QtDurableFiles() override;
  // Needs no lock, as folder_ does not change after construction.
  std::string Folder() override { return folder_; }
  Ticket Write(const std::string& name, std::string bytes) override;
  Ticket Remove(const std::string& name) override;
  Ticket Rename(const std::string& name, const std::string& newName) override;
  Ticket Finished() override;
  std::vector<std::string> TakeErrors() override;
  std::optional<std::string> Read(const std::string& name, std::string& error) override;
  std::vector<std::string> Names() override;

 private:
  // bytes is filled for writes and newName for renames; Queue sets the ticket.
  struct Operation {
    enum class Kind { kWrite, kRemove, kRename } kind;
    std::string name, bytes, newName;
    Ticket ticket;
  };
  Ticket Queue(Operation operation);
  void Work();
  void WaitForQueue();
  std::string Run(const Operation& operation);  // "" on success

  std::string folder_;
  std::mutex mutex_;
  // Signalled for new work, finished work and stopping alike, so each wait needs its own
  // predicate.
  std::condition_variable changed_;
  std::deque<Operation> queue_;
  // The last ticket given out; equal to finished_ when nothing is waiting or running.
  Ticket queued_ = 0;
  Ticket finished_ = 0;
  std::vector<std::string> errors_;
  bool stopping_ = false;
  // Declared last, so that the thread starts only once the mutex, queue and flags it uses exist.
  std::thread worker_;
};

}  // namespace kerrow::qt
