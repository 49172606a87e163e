// Child processes for tests and benchmarks.
//
//   ejecutar(args, env)             in a child just forked: runs args[0], or
//                                   ends the child with status 127
//   lanzar_con_tubos(args, env, errores, anadir, entrada, salida)
//                                   a program in a process group of its own,
//                                   its standard input and output on pipes
//   esperar_hijo(pid, estado, s)    waits up to s seconds for it to end
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace prueba {

// In a child just forked: replaces it with args[0], given `args` and the
// environment `env`; ends it with status 127 when that cannot be run.
[[noreturn]] inline void ejecutar(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> a, e;
  for (auto& s : args) a.push_back(const_cast<char*>(s.c_str()));
  for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);
  execve(a[0], a.data(), e.data());
  _exit(127);
}

// Starts args[0] with `args` and the environment `env`, in a process group of
// its own. Its standard error goes to the file `errores` (appended to with
// `anadir`, else truncated). `entrada` gets the end that writes to its input,
// `salida` the end that reads its output. The child's pid, or -1 when no pipe
// could be made.
inline pid_t lanzar_con_tubos(const std::vector<std::string>& args, const std::vector<std::string>& env,
                              const std::string& errores, bool anadir, int& entrada, int& salida) {
  int in[2], out[2];
  if (pipe(in) != 0) return -1;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    int err = open(errores.c_str(), O_WRONLY | O_CREAT | (anadir ? O_APPEND : O_TRUNC), 0644);
    dup2(err, 2);
    close(in[1]);
    close(out[0]);
    ejecutar(args, env);
  }
  close(in[0]);
  close(out[1]);
  entrada = in[1];
  salida = out[0];
  return pid;
}

// Waits up to `segundos` for the child `pid` to end: true when it did, with
// `pid` set to -1 and its status in `estado`.
inline bool esperar_hijo(pid_t& pid, int& estado, int segundos) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  while (std::chrono::steady_clock::now() < fin) {
    if (waitpid(pid, &estado, WNOHANG) == pid) {
      pid = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace prueba
