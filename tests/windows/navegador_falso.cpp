// A stand-in for the browser under wine: the program starts it with the
// address to show, as it would start Edge; it writes its arguments, one per
// line, to the file named by CX_DIRECCION (a temporary name renamed into
// place, so that the reader never sees half a line) and stays, as a browser
// would, until the program ends it or the test removes that file. The test
// on the Linux side opens the address in Linux's Chromium.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t destino[MAX_PATH * 4];
  DWORD n = ::GetEnvironmentVariableW(L"CX_DIRECCION", destino, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4 || argc < 2) return 2;
  std::wstring linea;
  for (int i = 1; i < argc; ++i) linea += std::wstring(argv[i]) + L"\n";
  int largo = ::WideCharToMultiByte(CP_UTF8, 0, linea.c_str(), static_cast<int>(linea.size()), nullptr, 0, nullptr, nullptr);
  std::string texto(largo, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, linea.c_str(), static_cast<int>(linea.size()), texto.data(), largo, nullptr, nullptr);
  std::wstring tmp = std::wstring(destino) + L".tmp";
  HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  DWORD escritos = 0;
  bool ok = ::WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr) && escritos == texto.size();
  ::CloseHandle(h);
  if (!ok || !::MoveFileExW(tmp.c_str(), destino, MOVEFILE_REPLACE_EXISTING)) return 4;
  // The program ends this process (its job object) when it ends itself; the
  // test's removal of the file ends it too, so that it never outlives the test.
  while (::GetFileAttributesW(destino) != INVALID_FILE_ATTRIBUTES) ::Sleep(200);
  return 0;
}
