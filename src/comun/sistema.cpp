// Linux: renameat2(2), stat(2) and sigaction(2) with a pipe.
#include "comun/sistema.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace comun {

namespace {

std::atomic<bool> SIN_INTERCAMBIO{false};

int renombrar_con(const std::string& a, const std::string& b, unsigned banderas) {
  // EINVAL is among the codes sin_soporte() accepts, so callers take the same way as on a
  // filesystem without these renames. The plain renombrar() is not affected.
  if (SIN_INTERCAMBIO) return EINVAL;
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), banderas) == 0) return 0;
  return errno;
}

}  // namespace

Identidad identidad(const std::string& ruta) {
  struct stat st{};
  Identidad r;
  // The other fields stay zero, so two missing files compare equal, with == and with
  // mismo_archivo() alike; `existe` tells that case apart.
  if (::stat(ruta.c_str(), &st) != 0) return r;
  r.existe = true;
  r.disp = st.st_dev;
  r.nodo = st.st_ino;
  r.tam = st.st_size;
  r.mod_s = st.st_mtim.tv_sec;
  r.mod_ns = st.st_mtim.tv_nsec;
  r.cambio_s = st.st_ctim.tv_sec;
  r.cambio_ns = st.st_ctim.tv_nsec;
  return r;
}

bool mismo_archivo(const Identidad& a, const Identidad& b) {
  return a.existe == b.existe && a.disp == b.disp && a.nodo == b.nodo && a.tam == b.tam && a.mod_s == b.mod_s &&
         a.mod_ns == b.mod_ns;
}

int intercambiar(const std::string& a, const std::string& b) { return renombrar_con(a, b, RENAME_EXCHANGE); }

int renombrar_sin_reemplazar(const std::string& a, const std::string& b) {
  return renombrar_con(a, b, RENAME_NOREPLACE);
}

int renombrar(const std::string& a, const std::string& b) { return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno; }

bool sin_soporte(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

void sincronizar_carpeta(const std::string& carpeta) {
  // An empty name stands for the current folder, as for a file given without any folder.
  int fd = ::open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int copiar_a_nuevo(const std::string& origen, const std::string& destino, std::string* paso) {
  // `paso` is written only on failure; after a success it holds whatever the caller left in it.
  auto fallo = [&](const char* p, int e) {
    if (paso) *paso = p;
    return e;
  };
  int de = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC);
  if (de < 0) return fallo("leer", errno);
  // O_EXCL makes the call fail with EEXIST when the name is taken, even by a dangling link, so the
  // unlink further down can only concern a file created here.
  int a = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (a < 0) {
    // Saved before close(), which may overwrite errno.
    int e = errno;
    ::close(de);
    return fallo("crear", e);
  }
  char buf[1 << 16];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(de, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    // write() may take less than it was given: after 40000 of 65536 bytes, the next turn writes
    // the 25536 left from buf + 40000.
    for (ssize_t hecho = 0; hecho < n;) {
      ssize_t w = ::write(a, buf + hecho, n - hecho);
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      hecho += w;
    }
    // The break after a failed write leaves only the inner loop; this one stops the reading.
    if (err) break;
  }
  // A write error may show up only on flushing or closing, so both results count, and the first
  // error is the one kept.
  if (!err && ::fsync(a) != 0) err = errno;
  if (::close(a) != 0 && !err) err = errno;
  ::close(de);
  if (err) {
    ::unlink(destino.c_str());
    return fallo("escribir", err);
  }
  return 0;
}

int copiar_horas(const std::string& origen, const std::string& destino) {
  struct stat st{};
  if (::stat(origen.c_str(), &st) != 0) return errno;
  // utimensat takes the access time first, then the modification time, both to the nanosecond.
  struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
  return ::utimensat(AT_FDCWD, destino.c_str(), tiempos, 0) == 0 ? 0 : errno;
}

int enlazar_nuevo(const std::string& a, const std::string& b) { return ::link(a.c_str(), b.c_str()) == 0 ? 0 : errno; }

namespace {

// Read end, then write end. -1 means that no handler is installed yet; once made, the pipe is
// never closed.
int TUBO_FIN[2] = {-1, -1};

// Only what a signal handler may do: one byte into the pipe.
void al_recibir(int senal) {
  // The handler can interrupt code that is about to read errno, so the value is put back
  // afterwards.
  int guardado = errno;
  unsigned char b = static_cast<unsigned char>(senal);
  [[maybe_unused]] ssize_t n = ::write(TUBO_FIN[1], &b, 1);
  errno = guardado;
}

}  // namespace

void al_pedir_fin(std::function<void(int)> f) {
  // A second call does nothing and the first `f` stays. The pipe must exist before the handlers,
  // which write to it; if it cannot be made, the signals keep their former effect.
  if (TUBO_FIN[0] >= 0 || ::pipe2(TUBO_FIN, O_CLOEXEC) != 0) return;
  // A handler, not a blocked mask: a blocked signal would stay blocked in
  // every program the desktop opener starts, and a handler is reset by exec.
  struct sigaction sa{};
  sa.sa_handler = al_recibir;
  sigemptyset(&sa.sa_mask);
  // System calls that can be restarted resume after the handler instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
  // `f` may do what a handler must not, such as allocate or lock. A signal that comes before the
  // thread runs waits as a byte in the pipe. The thread is detached, so whatever `f` refers to
  // must still exist when it runs.
  std::thread([f = std::move(f)] {
    unsigned char b = 0;
    for (;;) {
      ssize_t n = ::read(TUBO_FIN[0], &b, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    f(b);
  }).detach();
}

void _sin_intercambio(bool si) { SIN_INTERCAMBIO = si; }

long numero_de_proceso() { return static_cast<long>(::getpid()); }

int puerto_cerrado() {
  // Set once, even with several threads calling; a failure's 0 is kept too and not tried again.
  static const int puerto = [] {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // Port 0 in the zeroed address lets the system choose a free port, and getsockname() then
    // tells which.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      close(fd);
      return 0;
    }
    return static_cast<int>(ntohs(a.sin_port));  // the socket stays open for the whole run
  }();
  return puerto;
}

}  // namespace comun
