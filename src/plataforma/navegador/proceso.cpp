/*
 * Finds, starts and ends the browser process on Linux. lanzar_proceso puts the child in a process
 * group of its own, which terminar relies on to signal the browser's helpers together with it.
 * terminado reaps the child, so its pid must not be signalled once it has returned true. A browser
 * left over from another run is not a child and cannot be waited for, so terminar_dueno_del_perfil
 * follows it through /proc instead.
 */
#include "plataforma/navegador/proceso.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace navegador {

namespace {

bool ejecutable(const std::string& ruta) { return access(ruta.c_str(), X_OK) == 0; }

// The NUL-separated command line of a process, or "" when it is gone.
std::string linea_de(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Running: it exists and is not a zombie that waits for its parent.
bool vivo(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold ") ", so the last one counts: in "812 (a) b) S 1" it
  // is at 9 and the state letter S at 11.
  size_t fin = stat.rfind(") ");
  return fin != std::string::npos && fin + 2 < stat.size() && stat[fin + 2] != 'Z' && stat[fin + 2] != 'X';
}

}  // namespace

std::string buscar_programa(const std::string& nombre) {
  if (nombre.empty()) return "";
  if (nombre.find('/') != std::string::npos) return ejecutable(nombre) ? nombre : "";
  const char* path = std::getenv("PATH");
  std::string lista = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t i = 0;
  // With <= an empty last entry is tried too: "/bin:" gives /bin and then the current directory,
  // which an empty entry means.
  while (i <= lista.size()) {
    size_t fin = lista.find(':', i);
    if (fin == std::string::npos) fin = lista.size();
    std::string carpeta = lista.substr(i, fin - i);
    std::string ruta = (carpeta.empty() ? std::string(".") : carpeta) + "/" + nombre;
    if (ejecutable(ruta)) return ruta;
    i = fin + 1;
  }
  return "";
}

void terminar_dueno_del_perfil(const std::string& perfil) {
  char destino[512];
  // The link's target is text ending in "-<pid>", not a real path: "pc-uno-4321" gives 4321.
  // readlink adds no final NUL, hence the length n.
  ssize_t n = readlink((perfil + "/SingletonLock").c_str(), destino, sizeof destino - 1);
  if (n <= 0) return;
  std::string d(destino, static_cast<size_t>(n));
  size_t guion = d.rfind('-');
  if (guion == std::string::npos) return;
  char* fin = nullptr;
  long pid = std::strtol(d.c_str() + guion + 1, &fin, 10);
  // Refuses trailing text, this process itself, and 0 or 1: kill would take 0 as the caller's
  // whole group, and 1 is init.
  if (!fin || *fin || pid <= 1 || pid == getpid()) return;
  // Only a process that runs on this very profile: the pid may have been
  // reused by anything else since.
  if (linea_de(static_cast<pid_t>(pid)).find("--user-data-dir=" + perfil) == std::string::npos) return;
  kill(static_cast<pid_t>(pid), SIGTERM);
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (vivo(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Five seconds to close in order, then SIGKILL and up to ten more for the process to disappear.
  if (vivo(static_cast<pid_t>(pid))) kill(static_cast<pid_t>(pid), SIGKILL);
  limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (vivo(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

pid_t lanzar_proceso(const std::vector<std::string>& args, int tubo) {
  if (args.empty()) {
    errno = EINVAL;
    return -1;
  }
  // Built before fork, since another thread may hold the allocator's lock at that moment and the
  // child could then hang. The pointers borrow from args.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t padre = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // Linux sends this signal when the thread that forked ends, so that thread must live as long
    // as the browser should.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != padre) _exit(127);  // the program ended before the line above
    // The browser needs none of the program's descriptors.
    int nulo = open("/dev/null", O_RDONLY);
    if (nulo >= 0) dup2(nulo, STDIN_FILENO);
    if (tubo >= 0) {
      // Through a copy above 4: dup2 onto itself would keep close-on-exec.
      int copia = fcntl(tubo, F_DUPFD, 10);
      if (copia < 0 || dup2(copia, 3) < 0 || dup2(copia, 4) < 0) _exit(127);
      close(copia);
    }
    // The signal mask survives execv; a SIGTERM blocked in the calling thread would stay blocked
    // in the browser.
    sigset_t ninguna;
    sigemptyset(&ninguna);
    sigprocmask(SIG_SETMASK, &ninguna, nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. The caller still gets a valid pid and learns of it through
    // terminado.
    _exit(127);
  }
  // Done in parent and child alike, so the group exists whichever runs first.
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

bool terminado(pid_t pid) {
  int estado = 0;
  pid_t r = waitpid(pid, &estado, WNOHANG);
  // ECHILD means the child was already reaped, so asking again still gives true.
  return r == pid || (r < 0 && errno == ECHILD);
}

void terminar(pid_t pid, int espera_ms) {
  if (pid <= 0 || terminado(pid)) return;
  kill(-pid, SIGTERM);
  // Also to the pid alone, in case the group could not be made.
  kill(pid, SIGTERM);
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
  while (!terminado(pid)) {
    // With espera_ms 0 the first pass already sends SIGKILL; the blocking waitpid then leaves no
    // zombie.
    if (std::chrono::steady_clock::now() >= limite) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace navegador
