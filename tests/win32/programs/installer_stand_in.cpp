// Stands in for an installer: writes the arguments it was started with, one
// per line in UTF-8, to the file that KAVRIN_STAND_IN_OUTPUT names, then ends.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t output[MAX_PATH * 4];
  if (GetEnvironmentVariableW(L"KAVRIN_STAND_IN_OUTPUT", output, MAX_PATH * 4) == 0) return 2;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return 2;
  std::string text;
  for (int i = 1; i < count; ++i) text += utf8(arguments[i]) + "\n";
  LocalFree(arguments);
  // Written under another name and moved into place, so a reader never sees
  // half of it.
  std::wstring partial = std::wstring(output) + L".partial";
  FILE* file = _wfopen(partial.c_str(), L"wb");
  if (!file) return 2;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return MoveFileExW(partial.c_str(), output, MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
