#pragma once
// The files of the data folder on Qt's file classes.

#include <QString>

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

// POSIX files under the hood: write, fsync, rename, fsync of the folder.
class QtDurableFiles : public platform::DurableFiles {
 public:
  explicit QtDurableFiles(const QString& folder);
  std::string Folder() override { return folder_; }
  bool Write(const std::string& name, std::string_view bytes, std::string& error) override;
  std::optional<std::string> Read(const std::string& name, std::string& error) override;
  bool Remove(const std::string& name, std::string& error) override;
  bool Rename(const std::string& name, const std::string& newName, std::string& error) override;
  std::vector<std::string> Names() override;

 private:
  std::string folder_;
};

}  // namespace kerrow::qt
