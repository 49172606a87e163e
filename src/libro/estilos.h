// Building blocks of the written workbook: the style constants, the number
// formats by column type (FORMATOS), cell styles made of independent
// attributes, a composed sheet area (Lienzo) that is filled in any order and
// then written row by row, the title band (_banda), the header row
// (_cabecera) and the rule for writing a value into a cell.
//
// The workbook is written in the library's constant-memory mode, which takes
// every sheet's rows in order; that is why the band, the header and the whole
// dashboard are composed first and written afterwards.
#pragma once
#include <xlsxwriter.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comun/json.h"

namespace libro {

struct Fuente {
  double tam = 11;
  bool negrita = false;
  std::uint32_t color = 0;
};

// A cell's style. Each attribute is set or not; writing a style over another
// replaces only the attributes it sets, as cell properties do in a workbook.
struct Estilo {
  std::optional<Fuente> fuente{};
  std::optional<std::uint32_t> relleno{};  // solid fill colour
  std::optional<bool> borde{};           // BORDE on the four sides
  std::optional<std::uint8_t> horizontal{}, vertical{};  // LXW_ALIGN_*
  std::optional<int> sangria{};
  std::optional<bool> ajustar{};         // text wrapping
  std::optional<std::string> formato{};  // number format code
};

// Style constants (fonts are Calibri).
inline constexpr std::uint32_t FONDO = 0x0E0E18, TARJ = 0x191926, ENTR = 0xFFFFFF;
inline constexpr std::uint32_t COLOR_BORDE = 0xDDDDE8, RELLENO_CABECERA = 0xF0F6F6;
inline const Fuente F_TIT{15, true, 0xFFFFFF}, F_SUB{10, false, 0xDDEEEE}, F_N{11, false, 0x16162A},
    F_B{11, true, 0x16162A}, F_MUT{9, false, 0x6B6B85}, F_KPI{20, true, 0xF2F2F7},
    F_ET{9, true, 0x8A8AA3}, F_PIE{9, false, 0xA9A9C2}, F_TXT{11, false, 0xE6E6F0};

// Number format code by column type; nullptr for any other type.
const char* FORMATOS(const std::string& tipo);

// A colour for the library, which reads 0 as "no colour": black is its own value.
lxw_color_t color_lxw(std::uint32_t c);

// `base` with the attributes that `encima` sets.
Estilo sobre(Estilo base, const Estilo& encima);

// A colour "#RRGGBB" (leading "#" characters dropped) as a number; throws
// std::runtime_error when it is no six-digit hexadecimal colour.
std::uint32_t color_de(const json& v, const std::string& que);

struct Celda {
  json valor;            // null: no value
  bool formula = false;  // `valor` is a formula's text (no leading "=")
  Estilo estilo;
};

// A sheet area composed before it is written. Rows and columns are 1-based.
struct Lienzo {
  std::map<std::pair<long, int>, Celda> celdas;
  std::map<long, double> altos;                    // row heights in points
  std::vector<std::pair<long, std::pair<int, int>>> uniones;  // row, first and last column
};

// Puts a value (and a style over the cell's) into a cell.
void poner(Lienzo& l, long fila, int col, json valor, const Estilo& e, bool formula = false);
// Lays a style over a cell's, leaving its value.
void pintar(Lienzo& l, long fila, int col, const Estilo& e);

// Writes the title band over columns 1 to `ancho` with fill `color`.
void _banda(Lienzo& l, const std::string& titulo, const std::string& sub, int ancho, std::uint32_t color);

// Writes the header row (row 3) with its texts in `color`; the widths and the
// frozen panes are set on the sheet by `volcar_cabecera`.
void _cabecera(Lienzo& l, const std::vector<std::string>& titulos, std::uint32_t color);
void volcar_cabecera(lxw_worksheet* ws, const std::vector<double>& anchos);

// Formats of one workbook, made once for each distinct style.
struct Formatos {
  lxw_workbook* wb = nullptr;
  std::map<std::string, lxw_format*> hechos;
};
lxw_format* formato(Formatos& f, const Estilo& e);

// Writes a composed area onto a sheet, rows in order, merges included.
// Returns the library's first error, LXW_NO_ERROR when none; `cortadas`, when
// given, receives the (1-based) cells whose text was cut.
lxw_error volcar(const Lienzo& l, lxw_worksheet* ws, Formatos& f,
                 std::vector<std::pair<long, int>>* cortadas = nullptr);

// Writes one value into a cell (0-based row and column): a text as text
// (texto_para_celda, texto_xml.h: cut to Excel's 32,767 UTF-16 units, with the
// characters XML cannot hold escaped), numbers as numbers, true/false as
// logical values, an empty text or null as a styled cell without value, a
// formula (its characters escaped alike) with an empty stored result.
// `cortado`, when given, is set when the text was cut.
lxw_error escribir_valor(lxw_worksheet* ws, lxw_row_t fila, lxw_col_t col, const json& v,
                         lxw_format* fmt, bool formula = false, bool* cortado = nullptr);

}  // namespace libro
