// A window without a display: input arrives only through Inject, message
// boxes go to standard error. Servers, tests and "-headless" runs use it.
#pragma once

#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {

class HeadlessWindow final : public Window {
 public:
  bool IsActive() const override { return active_; }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  void ShowMessageBox(const std::string& title, const std::string& text) override;
  void SetCursorVisible(bool) override {}
  bool IsHeadless() const override { return true; }

  // Tests flip the focus to exercise the device-recovery path.
  void SetActive(bool active) { active_ = active; }
  const std::vector<std::string>& MessageBoxes() const { return messageBoxes_; }

 private:
  bool active_ = true;
  bool open_ = true;
  std::vector<std::string> messageBoxes_;
};

}  // namespace platform
