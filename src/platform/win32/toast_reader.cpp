/*
 * Reads a toast document back into a title, body lines and a silent flag with MSXML 6. Document
 * type declarations are refused by a text search before parsing, and the parser is set to load at
 * once, without validation or external resolution. After a load, the root element must be named
 * toast. Text elements under any binding give the title (the first) and the body (later non-empty
 * ones, one per line). An audio element under the root with silent set to "true" makes the result
 * silent.
 */
#include "platform/win32/toast_reader.hpp"

#include <windows.h>

#include <msxml2.h>

#include "platform/win32/com_scope.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform::win32 {
namespace {

// MSXML 6, on every system this program runs on; mingw-w64's uuid library
// lacks its identifiers.
constexpr CLSID dom_document_60 = {
    0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr IID dom_document_2 = {
    0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Owns one BSTR and frees it on destruction; SysFreeString accepts null.
class Bstr {
 public:
  explicit Bstr(std::wstring_view text)
      : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(value_); }
  BSTR get() const { return value_; }
  // For a callee to fill; the slot must still be null, since an old value would not be freed.
  BSTR* out() { return &value_; }
  std::string text() const {
    // The length comes from SysStringLen, so embedded null characters are kept; a null value reads
    // as empty.
    return value_ ? narrow(std::wstring_view(value_, SysStringLen(value_))) : "";
  }

 private:
  BSTR value_ = nullptr;
};

std::string node_text(IXMLDOMNode* node) {
  Bstr text;
  // If get_text fails, the value stays null and the text is empty.
  node->get_text(text.out());
  return text.text();
}

Error not_loaded(const std::string& reason) {
  return fail("the toast document does not load: " + reason);
}

}  // namespace

Result<ToastTexts> read_toast_texts(std::string_view document) {
  // Toast documents never carry one; refused before the parser, which not
  // every MSXML honours ProhibitDTD in.
  if (document.find("<!DOCTYPE") != std::string_view::npos)
    return not_loaded("document type declarations are not allowed");
  ComScope com;
  if (!com.usable()) return fail("COM is not available on this thread");
  Com<IXMLDOMDocument2> xml;
  HRESULT hr = CoCreateInstance(dom_document_60, nullptr, CLSCTX_INPROC_SERVER, dom_document_2,
                                reinterpret_cast<void**>(xml.out()));
  if (FAILED(hr)) return com_error("the XML parser is not available", hr);
  xml->put_async(VARIANT_FALSE);
  xml->put_validateOnParse(VARIANT_FALSE);
  xml->put_resolveExternals(VARIANT_FALSE);
  // Texts as they stand, white space at their ends included.
  xml->put_preserveWhiteSpace(VARIANT_TRUE);
  VARIANT prohibit;
  VariantInit(&prohibit);
  prohibit.vt = VT_BOOL;
  prohibit.boolVal = VARIANT_TRUE;
  Bstr prohibit_dtd(L"ProhibitDTD");
  xml->setProperty(prohibit_dtd.get(), prohibit);

  Bstr text(widen(document));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  hr = xml->loadXML(text.get(), &loaded);
  // The reason has its trailing line breaks and spaces removed; an empty one becomes "not well
  // formed".
  if (FAILED(hr) || loaded != VARIANT_TRUE) {
    Com<IXMLDOMParseError> error;
    Bstr reason;
    if (SUCCEEDED(xml->get_parseError(error.out())) && error.get()) error->get_reason(reason.out());
    std::string said = reason.text();
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
      said.pop_back();
    return not_loaded(said.empty() ? "not well formed" : said);
  }
  Com<IXMLDOMElement> root;
  Bstr root_name;
  // The name is compared exactly, so a prefixed root such as x:toast is refused.
  if (FAILED(xml->get_documentElement(root.out())) || !root.get() ||
      FAILED(root->get_nodeName(root_name.out())) || root_name.text() != "toast")
    return not_loaded("not a toast document");

  ToastTexts texts;
  Com<IXMLDOMNodeList> text_nodes;
  Bstr text_path(L"//binding/text");
  if (SUCCEEDED(xml->selectNodes(text_path.get(), text_nodes.out())) && text_nodes.get()) {
    long count = 0;
    text_nodes->get_length(&count);
    // For texts "Hi", "", "there", "friend" the title is "Hi" and the body "there\nfriend". Item 0
    // is the title even when empty; if it cannot be read, the title stays empty.
    for (long i = 0; i < count; ++i) {
      Com<IXMLDOMNode> node;
      if (FAILED(text_nodes->get_item(i, node.out())) || !node.get()) continue;
      std::string value = node_text(node.get());
      if (i == 0) {
        texts.title = std::move(value);
      } else if (!value.empty()) {
        if (!texts.body.empty()) texts.body += '\n';
        texts.body += value;
      }
    }
  }
  Com<IXMLDOMNode> audio;
  Bstr audio_path(L"/toast/audio[@silent='true']");
  // selectSingleNode returns S_FALSE when nothing matches, so only S_OK counts; the comparison is
  // exact, so silent="True" does not silence.
  texts.silent = xml->selectSingleNode(audio_path.get(), audio.out()) == S_OK && audio.get();
  return texts;
}

}  // namespace kavrin::platform::win32
