// Files dragged onto a window from outside (Explorer and the like), taken
// with an OLE drop target of our own and reported as the page's drag events.
#pragma once

#include <windows.h>

#include <oleidl.h>

#include <functional>
#include <memory>

#include "platform/window_platform.hpp"

namespace kavrin::platform::win32 {

// The IDropTarget that reports to `report`; registered on a window by
// FileDropTarget, or driven directly.
IDropTarget* make_file_drop_target(HWND window, std::function<void(FileDragEvent)> report);

// RegisterDragDrop for the life of the object (the thread must be in
// OleInitialize's single-threaded apartment).
class FileDropTarget {
 public:
  FileDropTarget(HWND window, IDropTarget* target);
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;
  ~FileDropTarget();
  bool registered() const { return registered_; }

 private:
  HWND window_;
  IDropTarget* target_;
  bool registered_;
};

// A target on `window`, or null when OLE refuses it.
std::unique_ptr<FileDropTarget> register_file_drop_target(
    HWND window, std::function<void(FileDragEvent)> report);

}  // namespace kavrin::platform::win32
