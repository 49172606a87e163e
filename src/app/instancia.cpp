#include "app/instancia.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/instancia_comun.h"
#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/rutas.h"

namespace app {

namespace {

const char* const VENTANA = "ventana";
const char* const SIN_VENTANA = "puente";
const char* const PEDIDO = "al-frente\n";

int CERROJO = -1;  // held open for the whole run

sockaddr_un direccion(const std::string& base, socklen_t& largo) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string n = nombre_del_canal(base);
  std::memcpy(a.sun_path + 1, n.data(), std::min(n.size(), sizeof a.sun_path - 2));
  largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::min(n.size(), sizeof a.sun_path - 2));
  return a;
}

// The window's end of the channel: each connection of the same user that asks
// brings the window to the front and is answered "ok".
void escuchar(const std::string& base, std::function<void()> al_frente) {
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t largo;
  sockaddr_un a = direccion(base, largo);
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), largo) != 0 || ::listen(s, 4) != 0) {
    const int err = errno;
    if (s >= 0) ::close(s);
    std::fprintf(stderr, "%s\n", comun::explicar("No pude abrir el canal para una segunda ventana", err).c_str());
    return;
  }
  std::thread([s, al_frente] {
    for (;;) {
      int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      ucred cred{};
      socklen_t l = sizeof cred;
      char buf[32] = {};
      pollfd p{c, POLLIN, 0};
      bool mio = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &l) == 0 && cred.uid == ::getuid();
      if (mio && ::poll(&p, 1, 2000) == 1 && ::read(c, buf, sizeof buf - 1) > 0 && std::strcmp(buf, PEDIDO) == 0) {
        if (al_frente) al_frente();
        [[maybe_unused]] ssize_t n = ::write(c, "ok\n", 3);
      }
      ::close(c);
    }
  }).detach();
}

// Asks the window that holds the folder to come to the front. True once it said so.
bool pedir_al_frente(const std::string& base) {
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  socklen_t largo;
  sockaddr_un a = direccion(base, largo);
  bool ok = false;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), largo) == 0 &&
      ::write(s, PEDIDO, std::strlen(PEDIDO)) == static_cast<ssize_t>(std::strlen(PEDIDO))) {
    char buf[8] = {};
    pollfd p{s, POLLIN, 0};
    ok = ::poll(&p, 1, 5000) == 1 && ::read(s, buf, sizeof buf - 1) > 0 && std::strncmp(buf, "ok", 2) == 0;
  }
  ::close(s);
  return ok;
}

std::string quien(int fd) {
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string r = n > 0 ? std::string(buf, n) : "";
  while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
  return r;
}

}  // namespace

std::string nombre_del_canal(const std::string& base) {
  std::string ruta = carpeta_canonica(base);
  // FNV-1a: the same folder gives the same name in every build.
  const std::uint64_t h = huella_de_carpeta(ruta);
  char n[64];
  std::snprintf(n, sizeof n, "cuadrix/%u/%016llx", static_cast<unsigned>(::getuid()),
                static_cast<unsigned long long>(h));
  return n;
}

int tomar_carpeta(const std::string& base, bool ventana, std::function<void()> al_frente) {
  std::string ruta = comun::unir(base, ".cuadrix-en-uso");
  int fd = comun::abrir(ruta, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) {
    // A folder that holds no file cannot hold a workbook either: the program
    // runs and says so when it saves.
    const int err = errno;
    std::fprintf(stderr, "%s\n", comun::explicar("No pude marcar la carpeta " + base + " como en uso", err).c_str());
    return -1;
  }
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      const char* modo = ventana ? VENTANA : SIN_VENTANA;
      if (::ftruncate(fd, 0) == 0) {
        std::string t = std::string(modo) + "\n";
        [[maybe_unused]] ssize_t n = ::pwrite(fd, t.data(), t.size(), 0);
      }
      CERROJO = fd;
      if (ventana) escuchar(base, std::move(al_frente));
      return -1;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int err = errno;
      std::fprintf(stderr, "%s\n", comun::explicar("No pude marcar la carpeta " + base + " como en uso", err).c_str());
      ::close(fd);
      return -1;
    }
    // Held. A window hands over to a window; anything else is refused. The
    // holder writes how it runs just after it takes the lock, and a window
    // opens its channel just after that: both are waited for a moment.
    std::string otro = quien(fd);
    if (!ventana || otro == SIN_VENTANA) {
      ::close(fd);
      return rechazar_segundo(base);
    }
    if (otro == VENTANA && pedir_al_frente(base)) {
      ::close(fd);
      return 0;
    }
    if (std::chrono::steady_clock::now() >= limite) {
      ::close(fd);
      return rechazar_segundo(base);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace app
