// Captures the engine log: set it as the creation record's EventReceiver (with
// LoggingLevel ELL_DEBUG) and every log line lands in `lines` as the engine
// formats it ("text: hint").
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "IEventReceiver.h"

namespace qdtest {

class LogCapture : public irr::IEventReceiver {
 public:
  bool OnEvent(const irr::SEvent& event) override {
    if (event.EventType == irr::EET_LOG_TEXT_EVENT) {
      lines.push_back(event.LogEvent.Text);
      return true;
    }
    return false;
  }
  // Lines that contain `text`.
  int count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  bool has(const std::string& text) const { return count(text) > 0; }
  // True when one line is exactly `line`.
  bool hasLine(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string all() const {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> lines;
};

}  // namespace qdtest
