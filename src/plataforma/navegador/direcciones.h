// The browser window's addresses and command line, as plain functions over
// texts: which http address shows a page file, and how the browser is started.
//
//   Origenes                             the served folders and their ports
//   direccion_http(uri, origenes)        the http address of a file: page, or ""
//   plantilla_de(documento, origenes)    the template whose folder holds a page
//   politica_http(politica)              a window policy written for file: pages, for http origins
//   argumentos_navegador(n, uri, perfil, proxy, propios)  a Chromium-family browser's command line
//   carga_propia(url, propios, entrada)  whether the window may load a document from url
//   perfil_de(cache, casa)               the browser profile folder of a home folder
//   perfil_windows(datos_locales, casa)  the same on Windows, under the local application data
//   candidatos_windows(lugares)          where to look for Edge, then Chrome, on Windows
//
// On Windows page files are Windows paths: a file: URI's path is read as one
// ("file:///C:/x" is C:\x) and "\" separates a folder from what is below it.
#pragma once
#include <string>
#include <vector>

namespace navegador {

// One served folder: the program's pages (id "") or a template's folder, both
// absolute with their links resolved, and the port of its origin.
struct Servido {
  std::string id;
  std::string carpeta;
  int puerto = 0;
};
using Origenes = std::vector<Servido>;

// The address on 127.0.0.1 that serves the page `uri` (a file: URI, query and
// fragment kept): the origin whose folder holds the file, links resolved, and
// the path below it. "" when no origin serves it or `uri` is no file: URI.
std::string direccion_http(const std::string& uri, const Origenes& origenes);

// The id of the template whose folder holds the page `documento` (a file: URI
// as the server gives it); "" for the program's own pages or none.
std::string plantilla_de(const std::string& documento, const Origenes& origenes);

// `politica` (a Content-Security-Policy for file: pages) with every "file:"
// source written as 'self': the same rule for a page of an http origin.
std::string politica_http(const std::string& politica);

// The command line of a Chromium-family browser `programa` showing `uri` as
// an app window (no tabs, no address bar) of 1420 x 940 on the profile
// `perfil`, reaching nothing but the program's own ports on 127.0.0.1
// (`propios`): every other connection, another local port too, goes to the
// refusing proxy on 127.0.0.1:`puerto_cerrado` and no other name resolves.
std::vector<std::string> argumentos_navegador(const std::string& programa, const std::string& uri,
                                              const std::string& perfil, int puerto_cerrado,
                                              const std::vector<int>& propios);

// Whether the browser's window (or a frame in it) may load the document at
// `url`: a page of the program's own ports on 127.0.0.1 or localhost
// (`propios`), the entry page `entrada` (a file: URI) or about:blank. Every
// other address, another local port, a file or a site, is not the program's.
bool carga_propia(const std::string& url, const std::vector<int>& propios, const std::string& entrada);

// "<cache>/cuadrix/navegador-<16 hex digits of a hash of casa>": one browser
// profile per home folder, the same at every run.
std::string perfil_de(const std::string& cache, const std::string& casa);

// "<datos_locales>\Cuadrix\perfiles\navegador-<the same 16 hex digits>": the
// browser profile of a home folder on Windows (datos_locales: %LOCALAPPDATA%).
std::string perfil_windows(const std::string& datos_locales, const std::string& casa);

// What Windows says about where its browsers are: the App Paths entries
// (Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe and
// chrome.exe, their default value) of the current user and of the machine, ""
// when missing; and the folders %ProgramFiles%, %ProgramFiles(x86)% and
// %LOCALAPPDATA%.
struct LugaresWindows {
  std::string edge_usuario, edge_equipo;
  std::string chrome_usuario, chrome_equipo;
  std::string programas, programas_x86, datos_locales;
};

// The programs to try, in order: Microsoft Edge (the user's App Paths entry,
// the machine's, then Edge's folder under Program Files (x86), Program Files
// and the local application data), then Google Chrome the same way. Never the
// default browser: the program's secret would land in the user's everyday
// profile. Quotes around an App Paths value are dropped; what is missing is
// left out, and no path comes twice.
std::vector<std::string> candidatos_windows(const LugaresWindows& l);

}  // namespace navegador
