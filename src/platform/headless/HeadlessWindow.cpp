/*
 * Keeps each message box's text for tests and prints the title and text to standard error without
 * waiting.
 */
#include "platform/headless/HeadlessWindow.h"

#include <cstdio>

namespace platform {

void HeadlessWindow::ShowMessageBox(const std::string& title, const std::string& text) {
  messageBoxes_.push_back(text);
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

}  // namespace platform
