// The browser's process: a browser left running on the profile is ended, and
// only when its lock names a live process on that very profile; a started
// process is ended with its group.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "carpeta_prueba.h"
#include "plataforma/navegador/proceso.h"

namespace {

namespace fs = std::filesystem;

// A stand-in for a browser on a profile: a shell whose command line names it.
pid_t en_perfil(const std::string& perfil) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "/bin/sh", "-c", "while :; do sleep 1; done", ("--user-data-dir=" + perfil).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until the child has run the shell, its command line is this test's.
  for (int i = 0; i < 300; ++i) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string linea((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (linea.find("--user-data-dir=" + perfil) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

// Whether the child `pid` ended within 30 s; reaps it.
bool acaba(pid_t pid) {
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(Proceso, UnNavegadorQueQuedoEnElPerfilSeTerminaYNadaMas) {
  prueba::Carpeta d;
  std::string perfil = d / "perfil", otro = d / "otro";
  fs::create_directories(perfil);
  pid_t viejo = en_perfil(perfil);
  pid_t ajeno = en_perfil(otro);
  // The lock names the old browser: it is ended.
  fs::create_symlink("equipo-" + std::to_string(viejo), perfil + "/SingletonLock");
  // The lock of a run whose pid now belongs to another program: left alone.
  fs::create_directories(otro);
  fs::create_symlink("equipo-" + std::to_string(ajeno), otro + "/SingletonLock");
  std::string sin_el = d / "perfil-ajeno";
  fs::create_directories(sin_el);
  fs::create_symlink("equipo-" + std::to_string(ajeno), sin_el + "/SingletonLock");

  navegador::terminar_dueno_del_perfil(sin_el);
  navegador::terminar_dueno_del_perfil(d / "sin-perfil");
  EXPECT_EQ(waitpid(ajeno, nullptr, WNOHANG), 0) << "termino un proceso de otro perfil";
  navegador::terminar_dueno_del_perfil(perfil);
  bool acabado = acaba(viejo);
  EXPECT_TRUE(acabado);
  EXPECT_EQ(waitpid(ajeno, nullptr, WNOHANG), 0);
  for (pid_t p : {ajeno, acabado ? pid_t(0) : viejo})
    if (p > 0) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
}

TEST(Proceso, ElNavegadorLanzadoSeVeTerminarYSeTermina) {
  std::string sh = navegador::buscar_programa("sh");
  ASSERT_FALSE(sh.empty());
  EXPECT_EQ(navegador::buscar_programa("no-existe-este-navegador"), "");
  EXPECT_EQ(navegador::buscar_programa("/no/existe"), "");

  pid_t corto = navegador::lanzar_proceso({sh, "-c", "exit 0"});
  ASSERT_GT(corto, 0);
  bool visto = false;
  for (int i = 0; i < 300 && !visto; ++i) {
    visto = navegador::terminado(corto);
    if (!visto) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(visto);

  // A process that ignores SIGTERM, with a child of its own: both go.
  pid_t terco = navegador::lanzar_proceso({sh, "-c", "trap '' TERM; sleep 1000 & while :; do sleep 1; done"});
  ASSERT_GT(terco, 0);
  EXPECT_FALSE(navegador::terminado(terco));
  navegador::terminar(terco, 300);
  EXPECT_NE(kill(terco, 0), 0);
  // The orphaned child is reaped by someone else: wait for its group to go.
  bool sin_grupo = false;
  for (int i = 0; i < 300 && !sin_grupo; ++i) {
    sin_grupo = kill(-terco, 0) != 0;
    if (!sin_grupo) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(sin_grupo) << "quedo un hijo del grupo";
}

}  // namespace
