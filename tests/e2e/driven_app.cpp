/*
 * Keeps one app process running and talks to it through its pipes: a command goes in as a line,
 * and the next output line that begins with "@@ " is its answer. Start has to succeed before
 * commands get answers. State and Click are built on Command, and WaitFor polls State until its
 * condition holds. Other output lines are gathered in output_, where a failing test can print
 * them.
 */
#include "driven_app.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <csignal>

namespace kerrow::e2e {

DrivenApp::DrivenApp() = default;

DrivenApp::~DrivenApp() {
  // Ends a running app while the members still exist, so that the temporary folder is not removed
  // under it.
  if (process_.state() != QProcess::NotRunning) Kill();
}

void DrivenApp::SeedPreferences(const QJsonObject& preferences) {
  QFile file(dir_.filePath("preferences.json"));
  file.open(QIODevice::WriteOnly);
  file.write(QJsonDocument(preferences).toJson());
}

bool DrivenApp::Start(QJsonObject settings) {
  settings.insert("dataFolder", dir_.path());
  settings.insert("muted", true);
  QString path = dir_.filePath("settings.json");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(settings).toJson());
  // Closed before the start, so that the app finds the whole text in the file.
  file.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("KERROW_SETTINGS");
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // Half a line left from an earlier run would otherwise be joined to the first line of this one.
  unread_.clear();
  process_.start(KERROW_APP_BINARY, {"--settings", path, "--drive"});
  return process_.waitForStarted(10000);
}

std::string DrivenApp::Command(const std::string& line, int timeoutMs) {
  if (process_.state() != QProcess::Running) return {};
  process_.write(QByteArray::fromStdString(line + "\n"));
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    // Takes whole lines only; a piece without its newline stays in unread_ until the rest arrives.
    // Lines after the answer stay there too, for the next call.
    for (qsizetype end = unread_.indexOf('\n'); end >= 0; end = unread_.indexOf('\n')) {
      QByteArray got = unread_.left(end);
      unread_.remove(0, end + 1);
      output_ += got.toStdString() + "\n";
      if (got.startsWith("@@ ")) return got.mid(3).toStdString();
    }
    // Asks for at least 1 ms, since the time left may have dropped to 0 after the loop's check.
    if (!process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      // A false result means either a timeout or that the app has ended; only the end breaks off
      // early.
      if (process_.state() != QProcess::Running) break;
      continue;
    }
    unread_ += process_.readAll();
  }
  return {};
}

// With exceptions off, an empty or broken answer gives a discarded value, which WaitFor tells
// apart with is_object().
nlohmann::json DrivenApp::State() { return nlohmann::json::parse(Command("state"), nullptr, false); }

bool DrivenApp::WaitFor(const std::function<bool(const nlohmann::json&)>& done, double seconds) {
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
  while (!deadline.hasExpired()) {
    nlohmann::json state = State();
    if (state.is_object() && done(state)) return true;
    if (process_.state() != QProcess::Running) return false;
    QThread::msleep(50);
  }
  return false;
}

bool DrivenApp::Click(const std::string& binding, int times) {
  for (int i = 0; i < times; ++i) {
    if (Command("click " + binding) != "ok") return false;
  }
  return true;
}

void DrivenApp::Kill() {
  ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
  process_.waitForFinished(10000);
  // Text printed before the end is still in the pipe and is added here.
  output_ += process_.readAll().toStdString();
}

int DrivenApp::Quit() {
  Command("quit");
  // The answer to "quit" is not looked at; what counts is that the process ends within 15 s.
  if (!process_.waitForFinished(15000)) {
    Kill();
    return -1;
  }
  output_ += process_.readAll().toStdString();
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

namespace {
std::string TextAt(const nlohmann::json& record, const std::string& at) {
  // contains() comes first because reading a missing path of a const record fails. "<absent>"
  // keeps a missing or non-text value distinct from a stored "".
  nlohmann::json::json_pointer pointer(at);
  return record.contains(pointer) && record[pointer].is_string() ? record[pointer].get<std::string>() : "<absent>";
}
}  // namespace

std::string DigitOf(const nlohmann::json& record, int puzzle, const char* colour) {
  // Puzzle 2 and "green" give the path /Puzzle2/M/green/S.
  return TextAt(record, "/Puzzle" + std::to_string(puzzle) + "/M/" + colour + "/S");
}

std::string LeadOf(const nlohmann::json& record, int puzzle) {
  // The key starts with a small p here, unlike the digits' key: puzzle 2 gives /puzzle2lead/S.
  return TextAt(record, "/puzzle" + std::to_string(puzzle) + "lead/S");
}

}  // namespace kerrow::e2e
