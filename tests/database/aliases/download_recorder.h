#pragma once
// What the downloader's tests record of one download, and the loop that waits for its end.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "database/aliases/downloader.h"

namespace qv::testing_support {

// What one download reported.
struct TRecord {
  std::vector<int> events;
  std::vector<std::string> texts;            // the text of each event
  std::string data;                          // the stream at deDataComplete
  std::string answer_user, answer_password;  // given on deCredentialsWanted when not empty
  std::vector<std::string> typed;            // "user/password" of events 6 and 7
  bool Finished() const { return !events.empty() && events.back() == deFinished; }
};

inline TDownloadCallback Recorder(TRecord& record) {
  return [&record](IDownloadSink& sink, int event, std::string& password, std::string& user_name, std::string& text) {
    record.events.push_back(event);
    record.texts.push_back(text);
    if (event == deDataComplete) {
      TMemoryStream& stream = sink.GetStream();
      record.data.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    }
    if (event == deCredentialsWanted && !record.answer_user.empty()) {
      user_name = record.answer_user;
      password = record.answer_password;
    }
    if (event == deCredentialsRemembered || event == deCredentialsNotRemembered)
      record.typed.push_back(user_name + "/" + password);
  };
}

// Dispatches until the download reported its end (or a generous time passed).
inline void RunUntilFinished(TDownloader& downloader, const TRecord& record) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!record.Finished() && std::chrono::steady_clock::now() < deadline) downloader.ProcessMessages(50);
  ASSERT_TRUE(record.Finished()) << "the download did not end";
}

}  // namespace qv::testing_support
