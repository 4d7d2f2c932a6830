#pragma once
// The values the device keeps between runs: the signed-in account's ID, the
// UI language, whether the click sounds are off, whether the recordings
// show their captions and the text size. Nothing of the campaign progress is kept here.

#include <cstdint>
#include <string>

#include "platform/preference_store.h"

namespace kerrow {

class PlayerPrefsController {
 public:
  static constexpr const char* USER_ID = "uid";
  static constexpr const char* LANG = "ln";
  static constexpr const char* MUTE = "mute";
  static constexpr const char* CAPTIONS_OFF = "captionsOff";
  static constexpr const char* TEXT_SIZE = "textSize";

  explicit PlayerPrefsController(platform::PreferenceStore& store) : store_(store) {}

  void SaveUserID(const std::string& id) { store_.SetString(USER_ID, id); }
  std::string GetUserID() { return store_.GetString(USER_ID); }
  // The ID as older versions of the app stored it, as an integer.
  std::int32_t GetOldUserID() { return store_.GetInt(USER_ID); }
  void SaveLanguage(const std::string& code) { store_.SetString(LANG, code); }
  std::string GetLanguage() { return store_.GetString(LANG); }
  // Sound is on unless the player switched it off.
  bool GetSoundOn() { return store_.GetInt(MUTE) == 0; }
  void SaveSoundOn(bool on) { store_.SetInt(MUTE, on ? 0 : 1); }
  // Captions of the recordings are shown unless the player hid them.
  bool GetCaptionsOn() { return store_.GetInt(CAPTIONS_OFF) == 0; }
  void SaveCaptionsOn(bool on) { store_.SetInt(CAPTIONS_OFF, on ? 0 : 1); }
  // The text size in percent: 100 unless the player chose 125 or 150.
  int GetTextSize() {
    int percent = store_.GetInt(TEXT_SIZE);
    return percent == 125 || percent == 150 ? percent : 100;
  }
  void SaveTextSize(int percent) { store_.SetInt(TEXT_SIZE, percent); }

 private:
  platform::PreferenceStore& store_;
};

}  // namespace kerrow
