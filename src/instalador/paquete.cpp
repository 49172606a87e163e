#include "instalador/paquete.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/sistema.h"
#include "instalador/archivos.h"
#include "libro/zip_archivo.h"

namespace instalador {

Paquete::~Paquete() {
  if (z) zip_discard(z);  // read-only: nothing to write back
}

namespace {

// A failure of the zip reader in the user's words: the system's cause when the
// reader met one (a failing disk, say), else a damaged package, which a new
// download mends. The reader's own text stays as the detail.
std::string fallo_zip(const std::string& que, zip_error_t* e) {
  if (zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0)
    return comun::explicar(que, zip_error_code_system(e));
  return que + ": el .zip está dañado o incompleto (" + zip_error_strerror(e) +
         "). Descárgalo otra vez y vuelve a instalarlo.";
}

}  // namespace

std::unique_ptr<Paquete> abrir_paquete(const std::string& ruta) {
  std::error_code ec;
  // libzip takes an empty file for an empty archive; for us it is no package.
  const std::filesystem::path r = comun::ruta_fs(ruta);
  if (!std::filesystem::is_regular_file(r, ec) || std::filesystem::file_size(r, ec) == 0 || ec) return nullptr;
  int err = 0, sistema = 0;
  zip_t* z = libro::abrir_zip(ruta, ZIP_RDONLY, err, sistema);
  if (!z) return nullptr;
  auto p = std::make_unique<Paquete>();
  p->z = z;
  zip_int64_t n = zip_get_num_entries(z, 0);
  p->total = n > 0 ? static_cast<size_t>(n) : 0;
  if (p->total > ENTRADAS_MAXIMAS) return p;  // refused by the caller; its names are not worth reading
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nombre = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    if (!nombre)
      throw std::runtime_error(fallo_zip("No pude leer el nombre de una entrada del .zip", zip_get_error(z)));
    p->nombres.emplace_back(nombre);
  }
  return p;
}

namespace {

// An entry open for reading, closed on destruction.
struct Lectura {
  zip_file_t* f = nullptr;
  ~Lectura() {
    if (f) zip_fclose(f);
  }
};

}  // namespace

bool leer_entrada(const Paquete& p, size_t i, std::string& bytes, std::string& error) {
  Lectura l;
  l.f = zip_fopen_index(p.z, i, 0);
  if (!l.f) {
    error = zip_error_strerror(zip_get_error(p.z));
    return false;
  }
  bytes.clear();
  char buf[1 << 14];
  for (;;) {
    zip_int64_t n = zip_fread(l.f, buf, sizeof buf);
    if (n < 0) {
      error = zip_error_strerror(zip_file_get_error(l.f));
      return false;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > ENTRADA_EN_MEMORIA_MAXIMA) {
      // A manifest is a few kilobytes; a huge one is a damaged or hostile
      // package, refused before it fills the memory.
      error = "pasa de " + std::to_string(ENTRADA_EN_MEMORIA_MAXIMA >> 20) + " MiB al descomprimirlo";
      return false;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool es_archivo_comun(const Paquete& p, size_t i) {
  zip_uint8_t sistema = 0;
  zip_uint32_t atributos = 0;
  if (zip_file_get_external_attributes(p.z, i, 0, &sistema, &atributos) != 0) return true;
  if (sistema != ZIP_OPSYS_UNIX) return true;  // other systems mark no links
  // The Unix file type bits the zip writer recorded (the same on every
  // system that reads them): 0170000 the type, 0100000 a plain file.
  const zip_uint32_t tipo = (atributos >> 16) & 0170000;
  // Many zip writers leave the type bits empty for plain files.
  return tipo == 0 || tipo == 0100000;
}

Medida medida(const Paquete& p, size_t i) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(p.z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
    throw std::runtime_error(fallo_zip("No pude leer el tamaño de " + p.nombres[i] + " en el .zip", zip_get_error(p.z)));
  return {st.size, st.comp_size};
}

std::string tamano_legible(std::uint64_t bytes) {
  const std::uint64_t MIB = std::uint64_t(1) << 20, GIB = std::uint64_t(1) << 30;
  if (bytes >= GIB) {
    // One decimal, with the comma a Spanish reader expects.
    std::uint64_t decimas = (bytes * 10 + GIB / 2) / GIB;
    return std::to_string(decimas / 10) + "," + std::to_string(decimas % 10) + " GiB";
  }
  if (bytes >= MIB) return std::to_string((bytes + MIB / 2) / MIB) + " MiB";
  return std::to_string((bytes + 1023) / 1024) + " KiB";
}

std::string fallo_de_medida(const Paquete& p, size_t i) {
  Medida m = medida(p, i);
  if (m.tam < PROPORCION_DESDE || m.tam <= PROPORCION_MAXIMA * m.comprimido) return "";
  return "Ese .zip no se puede instalar: su archivo «" + p.nombres[i] + "» ocuparía " + tamano_legible(m.tam) +
         " al descomprimirlo, más de mil veces lo que ocupa comprimido. Un .zip así está hecho para llenar el "
         "disco; no instalé nada.";
}

void extraer_entrada(const Paquete& p, size_t i, const std::string& ruta, bool sincronizar) {
  const std::uint64_t declarado = medida(p, i).tam;
  Lectura l;
  l.f = zip_fopen_index(p.z, i, 0);
  if (!l.f)
    throw std::runtime_error(fallo_zip("No pude leer " + p.nombres[i] + " del .zip", zip_get_error(p.z)));
  // Written beside its place and renamed over it, so that a damaged entry never
  // leaves a half-written file where a whole one was.
  std::string parcial = ruta + ".cx-parcial";
  try {
    Salida out(parcial, true, 0666);
    char buf[1 << 16];
    std::uint64_t leidos = 0;
    for (;;) {
      zip_int64_t n = zip_fread(l.f, buf, sizeof buf);
      if (n < 0)
        throw std::runtime_error(fallo_zip("No pude leer " + p.nombres[i] + " del .zip", zip_file_get_error(l.f)));
      if (n == 0) break;
      // The bounds were checked on the declared sizes: an entry that brings
      // more is stopped here, before it writes more than it said.
      leidos += static_cast<std::uint64_t>(n);
      if (leidos > declarado)
        throw std::runtime_error("El archivo «" + p.nombres[i] +
                                 "» del .zip trae más datos de los que declara: el .zip está dañado o fue "
                                 "manipulado. Descárgalo otra vez y vuelve a instalarlo.");
      out.escribir(buf, static_cast<size_t>(n));
    }
    out.cerrar(-1, -1, sincronizar);
    if (const int err = comun::renombrar(parcial, ruta))
      throw std::runtime_error(comun::explicar("No pude escribir " + ruta, err));
  } catch (...) {
    comun::quitar(parcial);
    throw;
  }
}

}  // namespace instalador
