#include "qt/qt_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kerrow::qt {

namespace {
QString Path(const std::string& path) { return QString::fromStdString(path); }
}  // namespace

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
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
  error = "cannot create " + path + ": " + file.errorString().toStdString();
  return false;
}

bool QtFiles::WriteFile(const std::string& path, std::string_view bytes, std::string& error) {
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

std::vector<std::string> QtFiles::FilesIn(const std::string& folder) {
  std::vector<std::string> paths;
  const auto entries = QDir(Path(folder)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) paths.push_back(entry.absoluteFilePath().toStdString());
  return paths;
}

bool QtFiles::RemoveFile(const std::string& path, std::string& error) {
  QFile file(Path(path));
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

}  // namespace kerrow::qt
