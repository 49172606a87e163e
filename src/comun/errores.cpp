/*
 * Turns errno values and std::error_code into Spanish messages. Both explicar() overloads reduce
 * their input to an errno and end in con_causa(), which looks it up through causa_de() and joins
 * the caller's text, the cause, the system's detail and the advice. tipo_de_fallo() takes just the
 * short name from the same entries, so a new errno needs adding in one place.
 */
#include "comun/errores.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "comun/windows/ancho.h"
#endif

namespace comun {

namespace {

// The texts are pieces of a sentence: `causa` lands between a colon and a parenthesis, so it
// starts in lower case and has no full stop, while `consejo` follows a full stop and carries its
// own.
struct Causa {
  const char* tipo;     // short name, for messages of the form "<kind>: <detail>"
  const char* causa;    // what happened
  const char* consejo;  // what to do
};

// The entries are static, so the pointer stays valid after the return and is not to be freed. Null
// means an errno without an entry, 0 included; callers must test for it.
const Causa* causa_de(int err) {
  static const Causa LLENO{"Disco lleno", "el disco está lleno", "Libera espacio en el disco y vuelve a intentarlo."};
  // Used just where the system defines EDQUOT; the attribute stops the unused-variable warning
  // elsewhere.
  [[maybe_unused]] static const Causa CUOTA{"Sin espacio para tu usuario", "se acabó el espacio que tu usuario puede usar en el disco",
                           "Libera espacio o pide más al administrador del equipo, y vuelve a intentarlo."};
  static const Causa PERMISO{"Sin permiso", "no hay permiso para usar ese archivo o esa carpeta",
                             "Revisa los permisos de la carpeta, o pon la carpeta de Cuadrix en una tuya, como "
                             "Documentos, y vuelve a intentarlo."};
  static const Causa LECTURA{"Disco de solo lectura", "el disco o la carpeta es de solo lectura",
                             "Copia la carpeta de Cuadrix a un disco donde se pueda escribir, como Documentos, y "
                             "ábrelo desde ahí."};
  static const Causa FALTA{"No se encuentra", "el archivo o la carpeta ya no existe",
                           "Revisa que no se haya movido o borrado, ni se haya desconectado el disco, y vuelve a "
                           "intentarlo."};
  static const Causa DISCO{"Fallo del disco", "el disco falló al leer o escribir",
                           "Revisa que el disco o la memoria USB siga conectado y en buen estado, y vuelve a "
                           "intentarlo."};
  static const Causa ABIERTOS{"Demasiados archivos abiertos", "hay demasiados archivos abiertos a la vez",
                              "Cierra algunos programas y vuelve a intentarlo."};
  switch (err) {
    case ENOSPC: return &LLENO;
#ifdef EDQUOT
    case EDQUOT: return &CUOTA;
#endif
    case EACCES:
    case EPERM: return &PERMISO;
    case EROFS: return &LECTURA;
    case ENOENT: return &FALTA;
    case EIO: return &DISCO;
    case EMFILE:
    case ENFILE: return &ABIERTOS;
    default: return nullptr;
  }
}

// `que` comes without final punctuation. "No pude guardar" with ENOSPC gives "No pude guardar: el
// disco está lleno (<detalle>). Libera espacio en el disco y vuelve a intentarlo."
std::string con_causa(const std::string& que, int err, const std::string& detalle) {
  if (const Causa* c = causa_de(err)) return que + ": " + c->causa + " (" + detalle + "). " + c->consejo;
  return que + " (" + detalle + "). Vuelve a intentarlo; si sigue pasando, revisa el disco y la carpeta.";
}

}  // namespace

std::string explicar(const std::string& que, int err) { return con_causa(que, err, std::strerror(err)); }

std::string explicar(const std::string& que, const std::error_code& ec) {
  // The standard library's file functions report errno values in these two
  // categories; any other code has no known cause.
#ifdef _WIN32
  // There the system category holds Win32 error codes, not errno values.
  if (ec.category() == std::system_category()) return con_causa(que, errno_de(ec.value()), ec.message());
#endif
  // A code from another category may share its number with an unrelated errno, so it becomes 0,
  // which has no entry: the message gets the general advice and keeps ec.message() as its detail.
  const bool es_errno = ec.category() == std::generic_category() || ec.category() == std::system_category();
  return con_causa(que, es_errno ? ec.value() : 0, ec.message());
}

std::string tipo_de_fallo(int err) {
  const Causa* c = causa_de(err);
  return c ? c->tipo : "";
}

}  // namespace comun
