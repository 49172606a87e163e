// The browser's process on Windows. Each browser started runs in a job object
// of its own with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE: the job's only handle
// is the program's, so when the program ends in any way (even killed) the
// system closes it and ends the browser with every process it started.
// Nothing can be left running on the profile by an earlier run, so
// terminar_dueno_del_perfil has nothing to do here.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "comun/windows/ancho.h"
#include "plataforma/navegador/proceso.h"
#include "plataforma/windows/formas.h"

namespace navegador {

namespace {

struct Iniciado {
  HANDLE proceso = nullptr;
  HANDLE trabajo = nullptr;
};

std::mutex M;
std::map<pid_t, Iniciado> INICIADOS;

bool es_archivo(const std::string& ruta) {
  DWORD a = GetFileAttributesW(comun::ancho_ruta(ruta).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string variable(const wchar_t* nombre) {
  const wchar_t* v = _wgetenv(nombre);
  return v ? comun::estrecho(v) : std::string();
}

void soltar(Iniciado& i) {
  if (i.proceso) CloseHandle(i.proceso);
  if (i.trabajo) CloseHandle(i.trabajo);  // ends whatever is left in the job
  i = {};
}

BOOL CALLBACK cerrar_ventana_de(HWND h, LPARAM pid) {
  DWORD dueno = 0;
  GetWindowThreadProcessId(h, &dueno);
  if (dueno == static_cast<DWORD>(pid) && IsWindowVisible(h)) PostMessageW(h, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

std::string buscar_programa(const std::string& nombre) {
  if (nombre.empty()) return "";
  if (nombre.find_first_of("\\/:") != std::string::npos) return es_archivo(nombre) ? nombre : "";
  bool con_extension = nombre.find('.') != std::string::npos;
  std::string lista = variable(L"PATH");
  size_t i = 0;
  while (i <= lista.size()) {
    size_t fin = lista.find(';', i);
    if (fin == std::string::npos) fin = lista.size();
    std::string carpeta = lista.substr(i, fin - i);
    i = fin + 1;
    if (carpeta.empty()) continue;
    std::string ruta = carpeta + (carpeta.back() == '\\' ? "" : "\\") + nombre;
    if (es_archivo(ruta)) return ruta;
    if (!con_extension && es_archivo(ruta + ".exe")) return ruta + ".exe";
  }
  return "";
}

void terminar_dueno_del_perfil(const std::string&) {}

pid_t lanzar_proceso(const std::vector<std::string>& args, int tubo) {
  // No debugging pipe on Windows (guardia_windows.cpp).
  if (args.empty() || tubo >= 0) {
    errno = EINVAL;
    return -1;
  }
  HANDLE trabajo = CreateJobObjectW(nullptr, nullptr);
  if (!trabajo) {
    errno = comun::errno_de(GetLastError());
    return -1;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limite{};
  limite.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(trabajo, JobObjectExtendedLimitInformation, &limite, sizeof limite);
  std::wstring programa = comun::ancho(args[0]);
  std::wstring linea = comun::ancho(plataforma::linea_de_ordenes(args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that nothing it starts escapes it;
  // no handle of the program's is inherited.
  if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                      &si, &pi)) {
    errno = comun::errno_de(GetLastError());
    CloseHandle(trabajo);
    return -1;
  }
  if (!AssignProcessToJobObject(trabajo, pi.hProcess)) {
    // Without the job the browser could outlive the program: not started.
    DWORD e = GetLastError();
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(trabajo);
    errno = comun::errno_de(e);
    return -1;
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  pid_t pid = static_cast<pid_t>(pi.dwProcessId);
  std::lock_guard<std::mutex> l(M);
  INICIADOS[pid] = {pi.hProcess, trabajo};
  return pid;
}

bool terminado(pid_t pid) {
  std::lock_guard<std::mutex> l(M);
  auto i = INICIADOS.find(pid);
  if (i == INICIADOS.end()) return true;
  if (WaitForSingleObject(i->second.proceso, 0) != WAIT_OBJECT_0) return false;
  soltar(i->second);
  INICIADOS.erase(i);
  return true;
}

void terminar(pid_t pid, int espera_ms) {
  if (pid <= 0 || terminado(pid)) return;
  HANDLE proceso, trabajo;
  {
    std::lock_guard<std::mutex> l(M);
    proceso = INICIADOS[pid].proceso;
    trabajo = INICIADOS[pid].trabajo;
  }
  // As a window's close box would: the browser saves its profile and ends.
  EnumWindows(cerrar_ventana_de, static_cast<LPARAM>(pid));
  if (WaitForSingleObject(proceso, static_cast<DWORD>(espera_ms < 0 ? 0 : espera_ms)) != WAIT_OBJECT_0)
    TerminateJobObject(trabajo, 1);
  WaitForSingleObject(proceso, 5000);
  std::lock_guard<std::mutex> l(M);
  auto i = INICIADOS.find(pid);
  if (i != INICIADOS.end()) {
    soltar(i->second);
    INICIADOS.erase(i);
  }
}

}  // namespace navegador
