#pragma once
// The files of the data folder on Qt's file classes.

#include <QString>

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
  std::optional<std::chrono::system_clock::time_point> LastWriteTime(const std::string& path) override;

 private:
  std::string dataFolder_;
};

}  // namespace kerrow::qt
