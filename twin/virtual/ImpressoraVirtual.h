#pragma once
// A printer with no device, for technicians and tests. It takes documents as a network or
// serial printer would, keeps each one as NNNN.bin with its pictures in its folder, and answers
// the ESC/POS real-time status requests (DLE EOT n) from what the folder's file `estado` says:
// pronta, sem-papel, papel-acabando, tampa-aberta or muda (no answer); without it, pronta.
//
// It serves many connections at once: what arrives is written to the document's own hidden
// file as it comes (never held whole in memory), and the pictures are drawn by a worker of
// their own, so neither a slow sender nor a hostile document holds up anyone else. Each file it
// makes is created new (never through a link, never over another file); a finished document
// takes the next number with a link that never replaces one, so two printers on one folder
// keep every document, and a printer killed meanwhile leaves no half document numbered.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "twin/preview/Previa.h"

namespace quorvelt {

// HOST:PORTA with a numeric address (127.0.0.1, [::1]) or localhost; port 0 takes a free one.
struct EnderecoTcp {
  std::string numerico;  // the address as numbers, without brackets
  std::uint16_t porta = 0;

  // Nothing when malformed.
  static std::optional<EnderecoTcp> Le(const std::string& texto);
};

// What the printer takes at most, so that what strangers send never exhausts the machine.
struct LimitesVirtual {
  std::size_t conexoes = 64;            // open at once; the one idle longest gives way to a new one
  std::chrono::seconds ocioso{10};      // a connection that sends nothing for this long ends
  std::uint64_t documento = 64u << 20;  // one document; the rest is not kept
  std::uint64_t emCurso = 256u << 20;   // every document still arriving, together
  std::uint64_t discoLivre = 64u << 20;  // kept free on the folder's disk
  std::chrono::seconds paginas{30};      // drawing one PDF or PostScript document
};

class ImpressoraVirtual {
 public:
  // What it receives goes on `relato`, its warnings and failures on `erros`, each line of its
  // own prefixed by `quem`. The folder must exist.
  ImpressoraVirtual(std::filesystem::path pasta, std::string quem, std::ostream& relato,
                    std::ostream& erros, LimitesVirtual limites = {});
  ~ImpressoraVirtual();
  ImpressoraVirtual(const ImpressoraVirtual&) = delete;
  ImpressoraVirtual& operator=(const ImpressoraVirtual&) = delete;

  // SIGINT and SIGTERM stop Roda (what was received is kept), a peer gone is no SIGPIPE. One
  // printer a process takes the signals; false when it cannot.
  bool ParaAoSinal();
  // Plays a network printer on `endereco` (`comoDito` names it in a failure) and says where it
  // listens, warning when others than this machine can reach it; false, with the reason
  // said, when it cannot.
  bool Escuta(const EnderecoTcp& endereco, const std::string& comoDito);
  // Plays a serial printer on a new pseudo-terminal and says its device; on a serial line a
  // document has no end of its own, so a second of silence closes it.
  bool AbreTerminal();
  // The language its documents are read in, as the device it plays speaks it (without it, each
  // document's own bytes say).
  void LeComo(previa::Linguagem linguagem) { linguagem_ = linguagem; }
  // Takes documents until stopped; true when every one was kept and drawn.
  bool Roda();
  // Stops Roda; safe in a signal handler.
  void Para();

 private:
  std::optional<previa::Linguagem> linguagem_;
  struct Conexao {
    int fd = -1;
    std::string origem;  // who sent it, for the messages
    int arquivo = -1;    // the document's hidden file, once a byte came
    std::string temporario;
    std::uint64_t tamanho = 0;  // bytes kept
    std::uint64_t pedidos = 0;  // bytes that were status requests
    std::string cauda;          // the last bytes, where a status request may continue
    bool cortado = false;
    std::chrono::steady_clock::time_point ultimo{};
  };

  bool AbrePasta();
  void Aceita();
  bool AbreEspaco();
  void LeConexao(int fd);
  void LeSerial();
  void Recebe(Conexao& c, const char* buf, std::size_t n);
  void Guarda(Conexao& c, const char* buf, std::size_t n);
  void Corta(Conexao& c, const std::string& motivo);
  void Responde(int fd, unsigned char n);
  std::string LeEstado();
  void Fecha(Conexao& c);
  void Desenhista();
  void Desenha(const std::string& nome);
  void Diz(std::ostream& onde, const std::string& texto);
  void Avisa(const std::string& chave, const std::string& texto);

  std::filesystem::path pasta_;
  std::string quem_;
  std::ostream& relato_;
  std::ostream& erros_;
  LimitesVirtual limites_;
  int pastaFd_ = -1;
  int parada_[2] = {-1, -1};
  int escuta_ = -1, mestre_ = -1, escravo_ = -1;
  int reserva_ = -1;  // a descriptor given back when accept finds none left
  std::chrono::steady_clock::time_point escutaVolta_{};
  std::map<int, Conexao> conexoes_;
  Conexao serial_;
  std::uint64_t proximo_ = 1;
  std::uint64_t emCurso_ = 0;
  std::uint64_t gravados_ = 0;  // since the disk was last looked at
  std::map<std::string, std::string> avisados_;

  std::mutex saida_;
  std::mutex fila_m_;
  std::condition_variable fila_cv_;
  std::deque<std::string> fila_;  // numbered documents waiting for their pictures
  bool fim_ = false;
  std::thread desenhista_;
  std::atomic<int> falhas_{0};
};

}  // namespace quorvelt
