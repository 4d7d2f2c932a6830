/*
 * Handles files in two ways: QtFiles works at once on the calling thread, while QtDurableFiles
 * queues its changes for one worker thread that syncs them to disk. A queued change gets a rising
 * ticket, Work takes it from the front, Run carries it out, and Finished tells the last ticket
 * done. Read and Names first wait until the queue is worked off, so they see the changes queued
 * before them. The queue, tickets, errors and stop flag are shared between the threads under one
 * mutex.
 */
#include "qt/qt_files.h"

#include <QStorageInfo>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kerrow::qt {

namespace {
QString Path(const std::string& path) { return QString::fromStdString(path); }
}  // namespace

// A relative folder is resolved against the working directory now, so a later change of that
// directory does not move it.
QtFiles::QtFiles(const QString& dataFolder) : dataFolder_(QDir(dataFolder).absolutePath().toStdString()) {}

std::string QtFiles::DataFolder() { return dataFolder_; }

bool QtFiles::FileExists(const std::string& path) { return QFileInfo(Path(path)).isFile(); }

bool QtFiles::CreateFolders(const std::string& path, std::string& error) {
  if (QDir().mkpath(Path(path)) && QFileInfo(Path(path)).isDir()) return true;
  error = "cannot create the folder " + path;
  return false;
}

bool QtFiles::CreateEmptyFile(const std::string& path, std::string& error) {
  QFile file(Path(path));
  // Truncate empties a file that is there already.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
  error = "cannot create " + path + ": " + file.errorString().toStdString();
  return false;
}

bool QtFiles::WriteFile(const std::string& path, std::string_view bytes, std::string& error) {
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so after a
  // failed or short write the old content is still there.
  QSaveFile file(Path(path));
  if (file.open(QIODevice::WriteOnly) &&
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
      file.commit()) {
    return true;
  }
  error = "cannot write " + path + ": " + file.errorString().toStdString();
  file.cancelWriting();
  return false;
}

std::optional<std::string> QtFiles::ReadFile(const std::string& path, std::size_t maxBytes, std::string& error) {
  QFile file(Path(path));
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read " + path + ": " + file.errorString().toStdString();
    return std::nullopt;
  }
  if (file.size() > static_cast<qint64>(maxBytes)) {
    error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
  }
  // Asks for one byte more than allowed, since the file can grow after the size check. With
  // maxBytes 10, a file grown to 25 bytes yields 11 and is refused, while exactly 10 pass.
  QByteArray bytes = file.read(static_cast<qint64>(maxBytes) + 1);
  if (bytes.size() > static_cast<qint64>(maxBytes)) {
    error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
  }
  return bytes.toStdString();
}

std::vector<std::string> QtFiles::FilesIn(const std::string& folder) {
  std::vector<std::string> paths;
  const auto entries = QDir(Path(folder)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) paths.push_back(entry.absoluteFilePath().toStdString());
  return paths;
}

bool QtFiles::RemoveFile(const std::string& path, std::string& error) {
  QFile file(Path(path));
  // exists() follows links and is false for one whose target is gone, so isSymLink() is asked too.
  // A path with nothing there counts as removed.
  if (!QFileInfo(Path(path)).exists() && !QFileInfo(Path(path)).isSymLink()) return true;
  if (file.remove()) return true;
  error = "cannot remove " + path + ": " + file.errorString().toStdString();
  return false;
}

bool QtFiles::MoveFile(const std::string& from, const std::string& to, std::string& error) {
  // rename(2) replaces the target in one step; a reader never sees a gap.
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = "cannot move " + from + " to " + to + ": " + std::strerror(errno);
  return false;
}

std::optional<std::chrono::system_clock::time_point> QtFiles::LastWriteTime(const std::string& path) {
  QFileInfo info(Path(path));
  if (!info.exists()) return std::nullopt;
  QDateTime written = info.fileTime(QFileDevice::FileModificationTime);
  if (!written.isValid()) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(written.toMSecsSinceEpoch()));
}

namespace {

// Reads errno, so it must be called before close() or another call can change it.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The fsync of a file does not cover its entry in the folder, so creating, renaming and removing
// need this as well.
bool SyncFolder(const std::string& folder, std::string& error) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = Failure("cannot open", folder);
    return false;
  }
  bool synced = ::fsync(fd) == 0;
  if (!synced) error = Failure("cannot sync", folder);
  ::close(fd);
  return synced;
}

}  // namespace

QtDurableFiles::QtDurableFiles(const QString& folder)
    : folder_(QDir(folder).absolutePath().toStdString()), worker_([this] { Work(); }) {}

QtDurableFiles::~QtDurableFiles() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex; otherwise the worker could test the old value, miss the notification
    // and sleep on, and join() would never return.
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

platform::DurableFiles::Ticket QtDurableFiles::Queue(Operation operation) {
  std::lock_guard lock(mutex_);
  // Number and place in the queue are taken under one lock, so tickets finish in the order they
  // were given.
  operation.ticket = ++queued_;
  queue_.push_back(std::move(operation));
  // The worker and the callers of WaitForQueue share this condition; notify_one could wake a
  // reader and leave the worker asleep.
  changed_.notify_all();
  return queued_;
}

platform::DurableFiles::Ticket QtDurableFiles::Write(const std::string& name, std::string bytes) {
  return Queue(Operation{Operation::Kind::kWrite, name, std::move(bytes), {}, 0});
}

platform::DurableFiles::Ticket QtDurableFiles::Remove(const std::string& name) {
  return Queue(Operation{Operation::Kind::kRemove, name, {}, {}, 0});
}

platform::DurableFiles::Ticket QtDurableFiles::Rename(const std::string& name, const std::string& newName) {
  return Queue(Operation{Operation::Kind::kRename, name, {}, newName, 0});
}

platform::DurableFiles::Ticket QtDurableFiles::Finished() {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::vector<std::string> QtDurableFiles::TakeErrors() {
  std::lock_guard lock(mutex_);
  return std::exchange(errors_, {});
}

void QtDurableFiles::WaitForQueue() {
  std::unique_lock lock(mutex_);
  // queued_ is read anew at each wake-up, so operations that other threads add meanwhile are
  // waited for too.
  changed_.wait(lock, [this] { return finished_ == queued_; });
}

void QtDurableFiles::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing is left to do
    Operation operation = std::move(queue_.front());
    queue_.pop_front();
    // A later write of the same file replaces this one before anything
    // else touches it: only the newest content needs the disk.
    bool superseded = operation.kind == Operation::Kind::kWrite && !queue_.empty() &&
                      queue_.front().kind == Operation::Kind::kWrite && queue_.front().name == operation.name;
    // Disk work runs unlocked, so callers can queue and poll while fsync blocks.
    lock.unlock();
    // Only the next entry is compared: of writes to a, a, b the first is skipped, of a, b, a all
    // three run.
    std::string error = superseded ? std::string() : Run(operation);
    lock.lock();
    // The error is stored under the same lock as the ticket, so whoever sees the ticket finished
    // can also find its error. A failed operation counts as finished, and later ones still run.
    if (!error.empty()) errors_.push_back(std::move(error));
    finished_ = operation.ticket;
    changed_.notify_all();
  }
}

std::string QtDurableFiles::Run(const Operation& operation) {
  const std::string path = folder_ + "/" + operation.name;
  std::string error;
  switch (operation.kind) {
    case Operation::Kind::kWrite: {
      if (!QDir().mkpath(Path(folder_))) return "cannot create the folder " + folder_;
      const std::string temporary = path + ".writing";
      // The temporary file lies in the same folder because rename() works only within one file
      // system. O_TRUNC clears what an interrupted run left behind.
      int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) return Failure("cannot create", temporary);
      const std::string& bytes = operation.bytes;
      bool written = true;
      // write() may take only a part: if it takes 4 of 10 bytes, the next round passes the other
      // 6. Empty content skips the loop and gives an empty file.
      for (std::size_t done = 0; written && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
      }
      if (!written) error = Failure("cannot write", temporary);
      else if (::fsync(fd) != 0) error = Failure("cannot sync", temporary);
      ::close(fd);
      // Renamed only after the fsync, so that after a crash the name does not stand for content
      // that never reached the disk.
      if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) error = Failure("cannot move into place", path);
      if (!error.empty()) {
        ::unlink(temporary.c_str());
        return error;
      }
      // The rename itself is durable only once the folder is.
      SyncFolder(folder_, error);
      return error;
    }
    case Operation::Kind::kRemove:
      // A file that is not there counts as removed.
      if (::unlink(path.c_str()) != 0) return errno == ENOENT ? std::string() : Failure("cannot remove", path);
      SyncFolder(folder_, error);
      return error;
    case Operation::Kind::kRename: {
      const std::string to = folder_ + "/" + operation.newName;
      // An existing newName is replaced; a missing source is an error, unlike in a removal.
      if (::rename(path.c_str(), to.c_str()) != 0) return Failure("cannot rename", path);
      SyncFolder(folder_, error);
      return error;
    }
  }
  return error;
}

std::optional<std::string> QtDurableFiles::Read(const std::string& name, std::string& error) {
  WaitForQueue();
  error.clear();
  QFile file(Path(folder_ + "/" + name));
  // An absent file gives no value and an empty error; a failed open gives no value and a text.
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read " + folder_ + "/" + name + ": " + file.errorString().toStdString();
    return std::nullopt;
  }
  return file.readAll().toStdString();
}

std::vector<std::string> QtDurableFiles::Names() {
  WaitForQueue();
  std::vector<std::string> names;
  const auto entries = QDir(Path(folder_)).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& entry : entries) names.push_back(entry.fileName().toStdString());
  return names;
}

std::int64_t QtFiles::FreeBytes(const std::string& folder) {
  // The folder may not exist yet: its nearest existing parent is on the same disk.
  QDir dir(QString::fromStdString(folder));
  while (!dir.exists() && dir.cdUp()) {
  }
  QStorageInfo storage(dir);
  // -1 tells an unknown volume from a full one, which gives 0.
  return storage.isValid() ? storage.bytesAvailable() : -1;
}

}  // namespace kerrow::qt
