#include "comun/json_salida.h"

#include <cstring>
#include <memory>

namespace comun {

namespace {

// The library's serializer writes to any output of this kind, mostly a
// character or a few at a time; this one gathers them and hands the stream
// whole pieces.
class AFichero : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit AFichero(std::FILE* f) : f_(f) {}
  ~AFichero() override { vaciar(); }
  void write_character(char c) override {
    if (n_ == sizeof buf_) vaciar();
    buf_[n_++] = c;
  }
  void write_characters(const char* s, std::size_t n) override {
    if (n > sizeof buf_ - n_) {
      vaciar();
      if (n >= sizeof buf_) {
        std::fwrite(s, 1, n, f_);
        return;
      }
    }
    std::memcpy(buf_ + n_, s, n);
    n_ += n;
  }
  void vaciar() {
    if (n_) std::fwrite(buf_, 1, n_, f_);
    n_ = 0;
  }

 private:
  std::FILE* f_;
  char buf_[1 << 14];
  std::size_t n_ = 0;
};

}  // namespace

void escribir_json(const json& v, std::FILE* salida) {
  auto a = std::make_shared<AFichero>(salida);
  nlohmann::detail::serializer<json> s(a, ' ', json::error_handler_t::replace);
  s.dump(v, false, false, 0);
  a->vaciar();
}

}  // namespace comun
