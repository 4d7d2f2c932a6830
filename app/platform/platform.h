#pragma once
// Everything the logic reaches of the platform, handed over by the
// composition root. The pointers outlive the app.

#include "platform/browser.h"
#include "platform/device.h"
#include "platform/documents.h"
#include "platform/durable_files.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/logs.h"
#include "platform/object_storage.h"
#include "platform/preference_store.h"
#include "platform/resource_store.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "platform/window_layer.h"

namespace kerrow::platform {

struct Platform {
  WindowLayer* windows = nullptr;
  Device* device = nullptr;
  PreferenceStore* prefs = nullptr;
  ResourceStore* resources = nullptr;
  Audio* audio = nullptr;
  RandomSource* random = nullptr;
  Logs* logs = nullptr;
  Http* http = nullptr;
  Files* files = nullptr;
  ObjectStorage* storage = nullptr;
  Documents* documents = nullptr;
  Browser* browser = nullptr;
  FileDownloads* downloads = nullptr;
  MoviePlayer* movies = nullptr;
  EmbeddedVideos* videos = nullptr;
  DurableFiles* outbox = nullptr;  // <dataFolder>/outbox: progress not yet acknowledged
};

}  // namespace kerrow::platform
