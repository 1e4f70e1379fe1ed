/*
 * Runs a COM drop target that reads the CF_HDROP file list from a drag and reports enter, over,
 * leave and drop through a callback, with the point converted to client coordinates. A drag starts
 * counting only when DragEnter finds files; dragging_ then gates the other events and the
 * copy-or-none answer. make_file_drop_target returns the target holding one reference.
 * FileDropTarget registers it for its own lifetime and gives that reference back when destroyed.
 * register_file_drop_target hands out a registered target, or null.
 */
#include "platform/win32/file_drop.hpp"

#include <shellapi.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com_scope.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform::win32 {
namespace {

// The files of a drag (CF_HDROP); none for a drag of anything else.
std::vector<std::string> dragged_files(IDataObject* data) {
  std::vector<std::string> paths;
  if (!data) return paths;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  // Data without a file list fails here and yields no paths.
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    // Index 0xFFFFFFFF asks DragQueryFileW for the file count.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // The first call gives the length without the terminator; passing size + 1 lets the
      // terminator land in the string's own end slot.
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
      DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
      paths.push_back(narrow(path));
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return paths;
}

class DropTarget final : public ComObject<IDropTarget> {
 public:
  DropTarget(HWND window, std::function<void(FileDragEvent)> report)
      : ComObject(IID_IDropTarget), window_(window), report_(std::move(report)) {}

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point,
                                      DWORD* effect) override {
    auto paths = dragged_files(data);
    // A drag holding no files is never reported and is answered with no effect.
    dragging_ = !paths.empty();
    if (dragging_) report(FileDragEvent::Kind::enter, std::move(paths), point);
    return answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
    if (dragging_) report(FileDragEvent::Kind::over, {}, point);
    return answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    // The exchange reports leave at most once, and only after a reported enter; it calls report_
    // directly because leave has no point.
    if (std::exchange(dragging_, false) && report_) report_({FileDragEvent::Kind::leave, {}, {}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    // The drag ends here even when nothing is reported; the files are read again from the dropped
    // data.
    const bool was_dragging = std::exchange(dragging_, false);
    auto paths = dragged_files(data);
    if (was_dragging && !paths.empty()) {
      report(FileDragEvent::Kind::drop, std::move(paths), point);
      if (effect) *effect = DROPEFFECT_COPY;
    } else if (effect) {
      *effect = DROPEFFECT_NONE;
    }
    return S_OK;
  }

 private:
  HRESULT answer(DWORD* effect) const {
    // Copy: the files stay where they are; the page only hears of them.
    if (effect) *effect = dragging_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  void report(FileDragEvent::Kind kind, std::vector<std::string> paths, POINTL screen) {
    if (!report_) return;
    POINT point{screen.x, screen.y};
    ScreenToClient(window_, &point);
    report_({kind, std::move(paths), {point.x, point.y}});
  }

  HWND window_;
  std::function<void(FileDragEvent)> report_;
  bool dragging_ = false;
};

}  // namespace

IDropTarget* make_file_drop_target(HWND window, std::function<void(FileDragEvent)> report) {
  return new DropTarget(window, std::move(report));
}

FileDropTarget::FileDropTarget(HWND window, IDropTarget* target)
    : window_(window), target_(target), registered_(SUCCEEDED(RegisterDragDrop(window, target))) {}

FileDropTarget::~FileDropTarget() {
  if (registered_) RevokeDragDrop(window_);
  // Revokes first, then drops the creation reference, which is also released when registration
  // failed.
  target_->Release();
}

std::unique_ptr<FileDropTarget> register_file_drop_target(
    HWND window, std::function<void(FileDragEvent)> report) {
  auto target =
      std::make_unique<FileDropTarget>(window, make_file_drop_target(window, std::move(report)));
  // The unique_ptr's destructor then releases the unregistered target.
  if (!target->registered()) return nullptr;
  return target;
}

}  // namespace kavrin::platform::win32
