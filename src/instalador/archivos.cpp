/*
 * Writes, copies and compares files through raw descriptors; a failed write or copy is thrown as
 * std::runtime_error with the path in its text. Salida owns the descriptor being written: the
 * constructor opens it, escribir may run many times, and cerrar must come last, because the
 * destructor closes without reporting an error. Both public copy functions go through copiar,
 * which streams 64 KiB blocks into a Salida. poner_en_su_sitio adds a rename, so the destination
 * name never shows a half-written file.
 */
#include "instalador/archivos.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/sistema.h"
#include "instalador/disco.h"

namespace instalador {

namespace {

[[noreturn]] void fallar(const char* que, const std::string& ruta, int err) {
  throw std::runtime_error(comun::explicar(std::string(que) + " " + ruta, err));
}

}  // namespace

Salida::Salida(const std::string& r, bool nuevo, unsigned modo) : ruta(r) {
  int flags = O_WRONLY | O_CREAT;
  if (nuevo) {
    // Removing first and creating exclusively means a link someone left under this
    // name in a shared folder is replaced, never written through.
    if (comun::quitar(ruta) != 0 && errno != ENOENT) fallar("No pude reemplazar", ruta, errno);
    flags |= O_EXCL | O_NOFOLLOW;
    fd = comun::abrir(ruta, flags, static_cast<int>(modo));
  } else {
    fd = comun::abrir(ruta, flags | O_TRUNC, static_cast<int>(modo));
  }
  if (fd < 0) fallar("No pude crear", ruta, errno);
}

Salida::~Salida() {
  if (fd >= 0) ::close(fd);
}

void Salida::escribir(const char* datos, size_t n) {
  // One write may take fewer bytes than asked, so the loop advances by what was accepted until
  // nothing is left; n = 0 writes nothing.
  while (n > 0) {
    // At most 1 GiB per call: Windows counts a write's bytes in an unsigned int.
    auto w = ::write(fd, datos, static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)));
    if (w < 0) {
      if (errno == EINTR) continue;
      fallar("No pude escribir", ruta, errno);
    }
    datos += w;
    n -= static_cast<size_t>(w);
  }
}

void Salida::cerrar(long long mtime_ns, int modo, bool sincronizar) {
  // The date is set only after all the data, since a later write would move it again, and before
  // the flush, so that the flush covers it too.
  if (mtime_ns >= 0)
    if (int e = fijar_fecha(fd, mtime_ns)) fallar("No pude fijar la fecha de", ruta, e);
  if (modo >= 0)
    if (int e = fijar_modo(fd, static_cast<unsigned>(modo))) fallar("No pude fijar los permisos de", ruta, e);
  // Where no whole file system can be flushed later, every file is flushed now.
  if ((sincronizar || !VOLCADO_DE_DISCO) && comun::sincronizar(fd) != 0) fallar("No pude escribir", ruta, errno);
  // The descriptor is given up before close, so that when a failed close throws, the destructor
  // does not close the same number a second time.
  int f = fd;
  fd = -1;
  if (::close(f) != 0) fallar("No pude escribir", ruta, errno);
}

namespace {

struct Cierre {
  int fd;
  ~Cierre() {
    if (fd >= 0) ::close(fd);
  }
};

void copiar(const std::string& origen, const std::string& destino, bool nuevo, int modo) {
  int in = comun::abrir(origen, O_RDONLY);
  if (in < 0) fallar("No pude leer", origen, errno);
  Cierre cierre{in};
  const long long fecha = fecha_de(in);
  if (fecha < 0) fallar("No pude leer", origen, errno);
  // A fresh copy stays private (0600) while it fills; its final mode, if one is given, is set by
  // cerrar once the content is complete.
  Salida out(destino, nuevo, nuevo ? 0600 : 0666);
  char buf[1 << 16];
  for (;;) {
    auto n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      fallar("No pude leer", origen, errno);
    }
    if (n == 0) break;
    out.escribir(buf, static_cast<size_t>(n));
  }
  out.cerrar(fecha, modo);
}

}  // namespace

void copiar_con_fecha(const std::string& origen, const std::string& destino, bool nuevo) {
  copiar(origen, destino, nuevo, -1);
}

void poner_en_su_sitio(const std::string& origen, const std::string& destino, unsigned modo) {
  std::string parcial = destino + ".cx-parcial";
  try {
    // The mask drops file type bits and keeps the permission bits: 0100644 becomes 0644.
    copiar(origen, parcial, true, static_cast<int>(modo & 07777));
    if (int e = comun::renombrar(parcial, destino)) fallar("No pude escribir", destino, e);
  } catch (...) {
    // By now unwinding has closed the partial file, so only its name remains to be removed.
    comun::quitar(parcial);
    throw;
  }
  std::string carpeta = comun::texto_ruta(comun::ruta_fs(destino).parent_path());
  // A bare file name has an empty parent, which means the current folder; sincronizar_carpeta
  // would skip an empty name.
  sincronizar_carpeta(carpeta.empty() ? "." : carpeta);
}

bool mismos_bytes(const std::string& a, const std::string& b) {
  Cierre fa{comun::abrir(a, O_RDONLY)}, fb{comun::abrir(b, O_RDONLY)};
  if (fa.fd < 0 || fb.fd < 0) return false;
  const std::int64_t ta = tam_de(fa.fd), tb = tam_de(fb.fd);
  if (ta < 0 || tb < 0 || ta != tb) return false;
  std::vector<char> va(1 << 16), vb(1 << 16);
  char *ba = va.data(), *bb = vb.data();
  for (;;) {
    auto n = ::read(fa.fd, ba, static_cast<unsigned>(va.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // A read of b may return less than the block taken from a, so it is repeated until both
    // buffers hold the same n bytes; b ending early counts as a difference.
    for (decltype(n) hecho = 0; hecho < n;) {
      auto m = ::read(fb.fd, bb + hecho, static_cast<unsigned>(n - hecho));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return false;
      hecho += m;
    }
    if (std::memcmp(ba, bb, static_cast<size_t>(n)) != 0) return false;
  }
}

void sincronizar_carpeta(const std::string& carpeta) {
  if (!carpeta.empty()) comun::sincronizar_carpeta(carpeta);
}

void sincronizar_disco(const std::string& carpeta) {
  bool abierta = true;
  if (int e = volcar_disco(carpeta, &abierta))
    fallar(abierta ? "No pude escribir en el disco de" : "No pude abrir la carpeta", carpeta, e);
}

void escribir_nuevo(const std::string& ruta, const std::string& bytes) {
  Salida out(ruta, true);
  out.escribir(bytes.data(), bytes.size());
  out.cerrar();
}

}  // namespace instalador
