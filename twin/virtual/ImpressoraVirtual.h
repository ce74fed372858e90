#pragma once
// A printer with no device, for technicians and tests. It takes documents as a network or
// serial printer would, keeps each one as NNNN.bin with its pictures in its folder, and answers
// the ESC/POS real-time status requests (DLE EOT n) from what the folder's file `estado` says:
// pronta, sem-papel, papel-acabando, tampa-aberta or muda (no answer); without it, pronta.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace quorvelt {

// HOST:PORTA with a numeric address (127.0.0.1, [::1]) or localhost; port 0 takes a free one.
struct EnderecoTcp {
  std::string numerico;  // the address as numbers, without brackets
  std::uint16_t porta = 0;

  // Nothing when malformed.
  static std::optional<EnderecoTcp> Le(const std::string& texto);
};

class ImpressoraVirtual {
 public:
  // What it receives goes on `relato`, its warnings and failures on `erros`, each line of its
  // own prefixed by `quem`. The folder must exist.
  ImpressoraVirtual(std::filesystem::path pasta, std::string quem, std::ostream& relato,
                    std::ostream& erros);
  ~ImpressoraVirtual();
  ImpressoraVirtual(const ImpressoraVirtual&) = delete;
  ImpressoraVirtual& operator=(const ImpressoraVirtual&) = delete;

  // SIGINT and SIGTERM stop Roda (what was received is kept), a peer gone is no SIGPIPE. One
  // printer a process takes the signals; false when it cannot.
  bool ParaAoSinal();
  // Plays a network printer on `endereco` (`comoDito` names it in a failure) and says where it
  // listens; false, with the reason said, when it cannot.
  bool Escuta(const EnderecoTcp& endereco, const std::string& comoDito);
  // Plays a serial printer on a new pseudo-terminal and says its device; on a serial line a
  // document has no end of its own, so a second of silence closes it.
  bool AbreTerminal();
  // Takes documents until stopped; true when every one was kept and drawn.
  bool Roda();
  // Stops Roda; safe in a signal handler.
  void Para();

 private:
  struct Conexao {
    int fd = -1;
    std::string documento;
    std::size_t lidos = 0;    // how far status requests were looked for
    std::size_t pedidos = 0;  // bytes that were status requests
    bool cortado = false;
    std::chrono::steady_clock::time_point ultimo{};
  };

  void Aceita();
  void LeConexao(int fd);
  void LeSerial();
  void Recebe(Conexao& c, const char* buf, std::size_t n);
  void Responde(int fd, unsigned char n);
  int Proximo() const;
  void Fecha(Conexao& c);

  std::filesystem::path pasta_;
  std::string quem_;
  std::ostream& relato_;
  std::ostream& erros_;
  int parada_[2] = {-1, -1};
  int escuta_ = -1, mestre_ = -1, escravo_ = -1;
  std::map<int, Conexao> conexoes_;
  Conexao serial_;
  std::string avisado_;
  int falhas_ = 0;
};

}  // namespace quorvelt
