// The few WinRT interfaces a toast goes through, declared here because
// mingw-w64 has no header for them. Each keeps the interface identifier and
// the order of methods that Windows gives it, which a test checks against the
// Windows SDK's own headers (tests/win32/winrt_declarations_check.py). An
// interface declares its methods up to the last one this program calls: the
// slots after it do not move the ones before. One that is only handed on
// declares none.
#pragma once

#include <windows.h>

#include <inspectable.h>
#include <winstring.h>

namespace kavrin::platform::win32::winrt {

// An interface identifier from its registry form without the braces,
// "75927b93-03f3-41ec-91d3-6e5bac1b38e7", read at compile time.
consteval GUID parse_iid(const char (&text)[37]) {
  auto digit = [&](int at) -> unsigned {
    const char c = text[at];
    return c <= '9' ? c - '0' : c - 'a' + 10;
  };
  auto number = [&](int at, int digits) {
    unsigned long value = 0;
    for (int i = 0; i < digits; ++i) value = value * 16 + digit(at + i);
    return value;
  };
  GUID id{};
  id.Data1 = number(0, 8);
  id.Data2 = static_cast<unsigned short>(number(9, 4));
  id.Data3 = static_cast<unsigned short>(number(14, 4));
  constexpr int byte_at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<unsigned char>(number(byte_at[i], 2));
  return id;
}

// The runtime classes, activated by these names.
inline constexpr wchar_t xml_document_class[] = L"Windows.Data.Xml.Dom.XmlDocument";
inline constexpr wchar_t toast_notification_class[] = L"Windows.UI.Notifications.ToastNotification";
inline constexpr wchar_t toast_notification_manager_class[] =
    L"Windows.UI.Notifications.ToastNotificationManager";

// Windows.Data.Xml.Dom.IXmlDocument: handed on to the toast factory.
struct IXmlDocument : IInspectable {
  static constexpr GUID id = parse_iid("f7f3a506-1e87-42d6-bcfb-b8c809fa5494");
};

// Windows.Data.Xml.Dom.IXmlDocumentIO
struct IXmlDocumentIO : IInspectable {
  static constexpr GUID id = parse_iid("6cd0e74e-ee65-4489-9ebf-ca43e87ba637");
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

// Windows.UI.Notifications.IToastNotification: handed on to the notifier.
struct IToastNotification : IInspectable {
  static constexpr GUID id = parse_iid("997e2675-059e-4e60-8b06-1760917c8b80");
};

// Windows.UI.Notifications.IToastNotificationFactory
struct IToastNotificationFactory : IInspectable {
  static constexpr GUID id = parse_iid("04124b20-82c6-4229-b109-fd9ed4662b53");
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                            IToastNotification** value) = 0;
};

// Windows.UI.Notifications.IToastNotifier
struct IToastNotifier : IInspectable {
  static constexpr GUID id = parse_iid("75927b93-03f3-41ec-91d3-6e5bac1b38e7");
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
};

// Windows.UI.Notifications.IToastNotificationManagerStatics
struct IToastNotificationManagerStatics : IInspectable {
  static constexpr GUID id = parse_iid("50ac103f-d235-4598-bbef-98fe4d1a3ad4");
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId,
                                                              IToastNotifier** result) = 0;
};

}  // namespace kavrin::platform::win32::winrt
