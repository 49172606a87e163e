// The system calls the data's safety rests on, behind small functions: a
// file's identity, putting a new file in place of another at once, a flushed
// copy, and the signals that ask the program to end. This file alone knows
// them, so that another system's version can replace it.
//
//   identidad(ruta)                   device, inode, size, modification and change
//                                     times of the file at `ruta` (links followed)
//   mismo_archivo(a, b)               the same file with the same size and modification
//                                     time: the identity, change time aside
//   intercambiar(a, b)                swaps the files named a and b in one step
//   renombrar_sin_reemplazar(a, b)    renames a to b unless b exists
//   renombrar(a, b)                   renames a to b, replacing b
//   sincronizar_carpeta(carpeta)      flushes a folder's entries to disk
//   copiar_a_nuevo(origen, destino)   a flushed copy under a name nothing holds yet
//   copiar_horas(origen, destino)     gives destino the access and modification times
//                                     of origen
//   enlazar_nuevo(a, b)               gives the file a the new name b unless b exists
//   al_pedir_fin(f)                   runs f on a thread of its own when the program
//                                     is asked to end (SIGTERM, SIGINT, SIGHUP)
//   puerto_cerrado()                  a loopback port held without listening (a proxy
//                                     that refuses every connection)
//   numero_de_proceso()               this process's id (for names of its own files)
//   _sin_intercambio(si)              for tests: both kinds of rename are refused as
//                                     a filesystem without them refuses them
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace comun {

// What tells one version of a file from another without reading it. A change
// made in place that keeps size and modification time (a tool that restores
// the time after writing) still changes the change time, which nobody can set.
struct Identidad {
  bool existe = false;
  std::uint64_t disp = 0, nodo = 0;
  std::int64_t tam = 0;
  std::int64_t mod_s = 0, mod_ns = 0;
  std::int64_t cambio_s = 0, cambio_ns = 0;
  bool operator==(const Identidad&) const = default;
};

// The identity of the file at `ruta`, following links; `existe` false when
// there is none (or it cannot be looked at).
Identidad identidad(const std::string& ruta);

// Whether `a` and `b` are the same file with the same size and modification
// time. Renaming a file changes its change time, so a file just moved is
// compared with this, not with ==.
bool mismo_archivo(const Identidad& a, const Identidad& b);

// Swaps the files named `a` and `b` in one step: at no instant is either name
// missing. 0 when done; otherwise the errno: ENOENT when either is missing,
// EINVAL (or ENOSYS, EOPNOTSUPP) where the filesystem cannot swap (vfat,
// exFAT, NFS).
int intercambiar(const std::string& a, const std::string& b);

// Renames `a` to `b` only when nothing is named `b`, in one step. 0 when
// done; EEXIST when `b` exists; EINVAL (or ENOSYS, EOPNOTSUPP) where the
// filesystem cannot refuse to replace (NFS); another errno otherwise.
int renombrar_sin_reemplazar(const std::string& a, const std::string& b);

// Renames `a` to `b`, replacing whatever `b` is. 0 or the errno.
int renombrar(const std::string& a, const std::string& b);

// Whether an errno from intercambiar or renombrar_sin_reemplazar means that
// the filesystem does not do it at all.
bool sin_soporte(int err);

// Flushes the entries of folder `carpeta` (a rename or a new name in it) to
// disk. Failures are ignored: the files themselves were flushed already.
void sincronizar_carpeta(const std::string& carpeta);

// Copies `origen` to `destino`, a new private file (never an existing one),
// flushed to disk. 0 when done; otherwise the errno, and nothing is left under
// `destino`. `paso` receives which step failed: "leer", "crear" or "escribir".
int copiar_a_nuevo(const std::string& origen, const std::string& destino, std::string* paso = nullptr);

// Gives the file `destino` the access and modification times of `origen`.
// 0 or the errno.
int copiar_horas(const std::string& origen, const std::string& destino);

// Gives the file `a` the further name `b` when nothing is named `b`: a hard
// link (link(2), CreateHardLinkW). Where the filesystem has no links (FAT on
// Windows) `a` is renamed to `b` instead, so the caller removes `a` afterwards
// either way. 0 when done; EEXIST when `b` exists; another errno otherwise.
int enlazar_nuevo(const std::string& a, const std::string& b);

// From now on SIGTERM, SIGINT and SIGHUP no longer end the program at once:
// `f` runs, with the signal's number, on a thread of its own, once for the
// first of them; later ones are ignored. Children started afterwards get the
// signals' default handling back when they start another program.
// On Windows the console's events stand for the signals: Ctrl+C is SIGINT,
// Ctrl+Break SIGBREAK, and closing the console, logoff and shutdown SIGTERM
// (after those the system ends the program when `f` has ended it, or at its
// grace period's end). A window's WM_ENDSESSION is the window's to answer.
void al_pedir_fin(std::function<void(int senal)> f);

// A loopback port that this process holds without listening on it: every
// connection to it is refused at once, and no other program can take it while
// the program runs. The same port at every call; 0 when none could be had.
int puerto_cerrado();

// This process's id.
long numero_de_proceso();

// For tests: with `si`, intercambiar and renombrar_sin_reemplazar answer
// EINVAL without touching anything, as NFS does.
void _sin_intercambio(bool si);

}  // namespace comun
