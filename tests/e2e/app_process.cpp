/*
 * Runs the app binary once per Run call, inside a temporary data folder that lives as long as the
 * AppProcess object. SeedPreferences puts a file into that folder before a run, Run blocks until
 * the process has ended or been killed, and Preferences and DebugLog read the folder afterwards.
 * Successive runs on one object share the folder, so a later run finds what an earlier one left.
 */
#include "app_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace kerrow::e2e {

AppProcess::AppProcess() = default;

void AppProcess::SeedPreferences(const QJsonObject& preferences) {
  QFile file(dir_.filePath("preferences.json"));
  file.open(QIODevice::WriteOnly);
  file.write(QJsonDocument(preferences).toJson());
}

QJsonObject AppProcess::Preferences() const {
  QFile file(dir_.filePath("preferences.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

std::string AppProcess::DebugLog() const {
  QFile file(dir_.filePath("debug.log"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

AppRun AppProcess::Run(double seconds, const QStringList& environment, const std::string& screenshot,
                       const QStringList& prefix, const QStringList& extraArguments) {
  QJsonObject settings = settings_;
  // Inserted after the copy, so these two replace values the caller set under the same keys.
  settings.insert("dataFolder", dir_.path());
  settings.insert("muted", true);
  QString settingsPath = dir_.filePath("settings.json");
  {
    // The inner scope closes and so flushes the file before the process that reads it starts.
    QFile file(settingsPath);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(settings).toJson());
  }
  QStringList arguments{"--settings", settingsPath, "--quit-after", QString::number(seconds)};
  if (!screenshot.empty()) {
    QDir().mkpath(KERROW_SCREENS_DIR);
    arguments << "--screenshot" << QStringLiteral(KERROW_SCREENS_DIR "/%1.png").arg(QString::fromStdString(screenshot));
  }
  arguments << extraArguments;

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("KERROW_SETTINGS");
  // Splits at the first '=' only, so "A=b=c" sets A to "b=c". Coming after the defaults above, an
  // entry can override them.
  for (const QString& entry : environment) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (prefix.isEmpty()) {
    process.start(KERROW_APP_BINARY, arguments);
  } else {
    process.start(prefix.front(), prefix.mid(1) + QStringList{KERROW_APP_BINARY} + arguments);
  }
  AppRun run;
  if (!process.waitForStarted(10000)) return run;
  // The limit is the run time plus 30 s: 2 seconds gives 32000 ms.
  if (!process.waitForFinished(static_cast<int>(seconds * 1000) + 30000)) process.kill();
  process.waitForFinished(5000);
  // A crash or a kill gives -1, the same value a process that never started keeps from AppRun's
  // default.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = process.readAll().toStdString();
  return run;
}

}  // namespace kerrow::e2e
