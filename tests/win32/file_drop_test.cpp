// The drop target that takes files dragged onto the window from outside and
// reports them as the page's drag events, registered with OLE on a real
// window and driven as OLE's drag loop drives it.
#include "platform/win32/file_drop.hpp"

#include <windows.h>

#include <gtest/gtest.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace kavrin::platform {
namespace {

// A data object that holds `files` as CF_HDROP, or nothing of use when empty.
class FilesData final : public IDataObject {
 public:
  explicit FilesData(std::vector<std::wstring> files) : files_(std::move(files)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // Only IUnknown and IDataObject are answered; any other interface gets a null pointer and
    // E_NOINTERFACE.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, and Release never deletes: the object lives on the test's stack, so whatever
  // references the target takes must not free it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // on the test's stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    // With no files every request fails with DV_E_FORMATETC, so the target finds nothing it can
    // read as files; otherwise only CF_HDROP is served.
    if (files_.empty() || format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
    // Builds a double-null-ended list: each path followed by a null, then one more null to end the
    // list; "a" and "b" give "a\0b\0\0", five wide characters.
    std::wstring list;
    for (const auto& file : files_) list += file + L'\0';
    list += L'\0';
    // The header plus the list; for "a\0b\0\0" that is sizeof(DROPFILES) + 10 bytes.
    const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // GHND makes the block movable and zero-filled, so the DROPFILES fields not set below stay
    // zero.
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the byte offset from the header's start to the list, which the copy below puts
    // right after the header (drop + 1).
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // With no pUnkForRelease, the receiver owns the block and ReleaseStgMedium frees it.
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  std::vector<std::wstring> files_;
};

struct FileDropTargetTest : ::testing::Test {
  HWND window = nullptr;
  std::vector<FileDragEvent> events;

  FileDropTargetTest() {
    // OLE is set up before the window and torn down last, after the window is destroyed.
    OleInitialize(nullptr);
    window = CreateWindowExW(0, L"STATIC", L"drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                             300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~FileDropTargetTest() override {
    DestroyWindow(window);
    OleUninitialize();
  }

  // A screen point `x`, `y` pixels into the window's client area.
  POINTL at(LONG x, LONG y) const {
    // IDropTarget takes screen points, so client offsets are turned into screen ones; the events
    // are expected back in client coordinates, as given here.
    POINT point{x, y};
    ClientToScreen(window, &point);
    return {point.x, point.y};
  }
};

TEST_F(FileDropTargetTest, ReportsEnterOverLeaveAndDropWithPathsAndPosition) {
  IDropTarget* target =
      win32::make_file_drop_target(window, [&](FileDragEvent drag) { events.push_back(drag); });
  FilesData files({L"C:\\tmp\\a b.txt", L"C:\\tmp\\\u00e9t\u00e9.pdf"});
  const std::vector<std::string> paths{"C:\\tmp\\a b.txt", "C:\\tmp\\\xc3\xa9t\xc3\xa9.pdf"};
  using Kind = FileDragEvent::Kind;

  // Copy and move are offered; the target must narrow this to copy alone.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragEnter(&files, MK_LBUTTON, at(12, 34), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY)) << "the files stay where they are";
  effect = DROPEFFECT_COPY;
  // A point left of the client area is still reported, with its negative x.
  target->DragOver(MK_LBUTTON, at(-3, 40), &effect);
  target->DragLeave();
  effect = DROPEFFECT_COPY;
  target->DragEnter(&files, MK_LBUTTON, at(5, 6), &effect);
  effect = DROPEFFECT_COPY;
  target->Drop(&files, 0, at(56, 78), &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

  // Enter, over, leave, enter, drop: the over event carries only its point and the leave event
  // carries neither paths nor point.
  ASSERT_EQ(events.size(), 5u);
  const struct {
    Kind kind;
    std::vector<std::string> paths;
    PhysicalPoint position;
  } expected[] = {
      {Kind::enter, paths, {12, 34}}, {Kind::over, {}, {-3, 40}},    {Kind::leave, {}, {}},
      {Kind::enter, paths, {5, 6}},   {Kind::drop, paths, {56, 78}},
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].kind) << i;
    EXPECT_EQ(events[i].paths, expected[i].paths) << i;
    EXPECT_EQ(events[i].position, expected[i].position) << i;
  }

  // A drag of anything but files is not the page's to hear of, nor to take.
  events.clear();
  // No files here, so GetData fails: the target answers every step with DROPEFFECT_NONE and raises
  // no event.
  FilesData text({});
  effect = DROPEFFECT_COPY;
  target->DragEnter(&text, MK_LBUTTON, at(1, 1), &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  target->DragOver(MK_LBUTTON, at(2, 2), &effect);
  target->Drop(&text, 0, at(2, 2), &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(events.empty());
  // Drops the reference that make_file_drop_target handed out.
  target->Release();
}

TEST_F(FileDropTargetTest, IsTheWindowsDropTargetWhileItLives) {
  // While the returned owner lives the window is registered, so a second RegisterDragDrop fails;
  // resetting the owner revokes it and frees the window for another target.
  auto target = win32::register_file_drop_target(window, [](FileDragEvent) {});
  ASSERT_TRUE(target);
  IDropTarget* other = win32::make_file_drop_target(window, [](FileDragEvent) {});
  EXPECT_EQ(RegisterDragDrop(window, other), DRAGDROP_E_ALREADYREGISTERED);
  target.reset();
  EXPECT_EQ(RegisterDragDrop(window, other), S_OK) << "revoked with the object";
  // The second registration is revoked before its reference is released.
  RevokeDragDrop(window);
  other->Release();
}

}  // namespace
}  // namespace kavrin::platform
