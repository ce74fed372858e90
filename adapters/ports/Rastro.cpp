// The byte trace: the file, its records, and the transport and printers that write to it.

#include "adapters/ports/Rastro.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "adapters/system/Caminho.h"
#include "adapters/system/Motivos.h"
#include "diario/Diario.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

// The capture of the support file's test exchange, when one is in force.
std::atomic<bool> gCapturando{false};
std::mutex gCapturaM;
std::string gCaptura;
std::size_t gLimite = 0;
bool gCortada = false;
// The capture of the bytes sent, when one is in force.
std::atomic<bool> gGuardaEnviados{false};
std::string gEnviados;
std::size_t gLimiteEnviados = 0;
// The pages (PDF) handed to page printers meanwhile, within the same limit.
std::vector<std::string> gPaginasEnviadas;
std::size_t gBytesDasPaginas = 0;

// A trace that cannot be opened or written is said once a process: the prints go on.
void Avisa(std::string_view arquivo, const std::string& motivo, const char* depois) {
  static std::atomic<bool> avisado{false};
  if (avisado.exchange(true)) return;
  std::cerr << "Rastro: " << depois << " \"" << utf8::SemControles(arquivo) << "\" ("
            << kVariavelRastro << "): " << motivo << "; a impressão segue sem rastro\n";
}

int AbreArquivo(const std::string& arquivo) {
  // Non-blocking, so a FIFO standing there with nobody reading fails at once; no symbolic link
  // is followed to it, nor one of another user on the way, so the trace never lands where
  // someone else pointed it.
  caminho::Pasta pasta = caminho::AbrePastaDe(arquivo);
  int fd = -1;
  if (pasta.fd >= 0) {
    do {
      fd = ::openat(pasta.fd, pasta.nome.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                    0600);
    } while (fd < 0 && errno == EINTR);
    const int e = errno;
    ::close(pasta.fd);
    errno = e;
  }
  if (fd < 0) {
    const int e = errno;
    Avisa(arquivo,
          e == ELOOP && pasta.link.empty() ? "é um link simbólico, e o rastro não segue links"
                                           : caminho::Motivo(e, pasta),
          "não foi possível abrir o rastro");
    return -1;
  }
  struct stat st {};
  std::string motivo;
  if (::fstat(fd, &st) != 0) {
    motivo = motivos::DoArquivo(errno);
  } else if (!S_ISREG(st.st_mode)) {
    motivo = "não é um arquivo comum";
  } else if (st.st_uid != ::geteuid()) {
    // Its owner reads what goes in: check amounts and names.
    motivo = "o arquivo é do usuário " + motivos::UsuarioDe(st.st_uid).nome +
             ", que leria os valores e nomes do rastro: use um arquivo novo, seu";
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
    // It may hold check amounts and names: only its owner reads it.
    char modo[8];
    std::snprintf(modo, sizeof modo, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    motivo = std::string("outros usuários podem lê-lo (permissões ") + modo +
             "), e o rastro guarda valores e nomes: deixe-o só para o dono (chmod 600)";
  }
  if (motivo.empty()) return fd;
  ::close(fd);
  Avisa(arquivo, motivo, "não foi possível usar o rastro");
  return -1;
}

std::string Quantos(std::size_t n) {
  return n == 1 ? "1 byte" : std::to_string(n) + " bytes";
}

// The start of every record: the wall-clock time to the microsecond, the process, the
// journal's document on its way (so a doubt can be read against the bytes) and who.
std::string Cabeca(std::string_view quem) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  ::localtime_r(&ts.tv_sec, &t);
  char quando[32];
  std::strftime(quando, sizeof quando, "%Y-%m-%d %H:%M:%S", &t);
  char r[80];
  std::snprintf(r, sizeof r, "%s.%06ld [%ld] ", quando, ts.tv_nsec / 1000,
                static_cast<long>(::getpid()));
  std::string cabeca = r;
  if (const std::int64_t doc = diario::DocumentoAtual(); doc != 0)
    cabeca += "doc " + std::to_string(doc) + " ";
  return cabeca + utf8::SemControles(quem) + ": ";
}

std::string TextoDoProblema(const Problema& p, UsoDaPorta uso) {
  if (!p.motivo.empty()) return p.motivo;
  return motivos::DoSistema(
      p.erro, uso == UsoDaPorta::Paralela ? motivos::Porta::Paralela : motivos::Porta::Serial,
      p.fase);
}

}  // namespace

std::string TelnetEmPalavras(std::string_view b) {
  static const char* const kVerbos[] = {"WILL", "WONT", "DO", "DONT"};
  static const char* const kComandos[] = {
      "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
      "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
      "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
      "PURGE-DATA"};
  const auto opcao = [](unsigned char o) -> std::string {
    if (o == rfc2217::kBinario) return "BINARY";
    if (o == 1) return "ECHO";
    if (o == rfc2217::kSemGoAhead) return "SUPPRESS-GO-AHEAD";
    if (o == rfc2217::kComPort) return "COM-PORT-OPTION";
    return "opção " + std::to_string(o);
  };
  std::string r;
  std::size_t i = 0;
  const auto junta = [&](const std::string& p) { r += (r.empty() ? "" : ", ") + p; };
  while (i + 1 < b.size() && static_cast<unsigned char>(b[i]) == rfc2217::kIac) {
    const auto c = static_cast<unsigned char>(b[i + 1]);
    if (c >= rfc2217::kWill && c <= rfc2217::kDont) {
      if (i + 2 >= b.size()) break;
      junta(std::string(kVerbos[c - rfc2217::kWill]) + " " +
            opcao(static_cast<unsigned char>(b[i + 2])));
      i += 3;
      continue;
    }
    if (c != rfc2217::kSb) {
      junta("comando " + std::to_string(c));
      i += 2;
      continue;
    }
    // IAC SB option code value... IAC SE; a doubled 0xFF in the value is one.
    std::string valor;
    std::size_t j = i + 2;
    bool fim = false;
    for (; j < b.size(); ++j) {
      const auto x = static_cast<unsigned char>(b[j]);
      if (x == rfc2217::kIac && j + 1 < b.size()) {
        if (static_cast<unsigned char>(b[j + 1]) == rfc2217::kSe) {
          fim = true;
          break;
        }
        ++j;
      }
      valor += static_cast<char>(b[j]);
    }
    if (!fim || valor.size() < 2) break;
    std::string p = "SB " + opcao(static_cast<unsigned char>(valor[0]));
    if (static_cast<unsigned char>(valor[0]) == rfc2217::kComPort) {
      const unsigned codigo = static_cast<unsigned char>(valor[1]) % 100;
      p = codigo < std::size(kComandos) ? kComandos[codigo] : "comando " + std::to_string(codigo);
      std::uint32_t n = 0;
      for (std::size_t k = 2; k < valor.size() && k < 6; ++k)
        n = (n << 8) | static_cast<unsigned char>(valor[k]);
      if (valor.size() > 2) p += " " + std::to_string(n);
    }
    junta(p);
    i = j + 2;
  }
  if (i < b.size()) junta("...");
  return r;
}

namespace {

class TransporteRastreado final : public Transporte {
 public:
  TransporteRastreado(std::unique_ptr<Transporte> t, std::shared_ptr<Rastro> r, std::string quem,
                      UsoDaPorta uso, MeioRastro meio)
      : r_(std::move(r)), t_(std::move(t)), quem_(std::move(quem)), uso_(uso), meio_(meio) {
    t_->Observa([r = r_, quem = quem_](bool enviados, std::string_view bytes) {
      r->Bytes(quem, enviados, bytes, "de Telnet: " + TelnetEmPalavras(bytes));
    });
  }
  ~TransporteRastreado() override {
    if (!fechado_) r_->Evento(quem_, "fechada");
  }

  std::string Prepara(std::string bytes) const override { return t_->Prepara(std::move(bytes)); }

  void Configura(const LinhaSerial& linha) override {
    linha_ = TextoLinha(linha);
    confirmada_ = false;
    switch (meio_) {
      case MeioRastro::Rfc2217:
        r_->Evento(quem_, "pede ao servidor a linha " + linha_);
        break;
      case MeioRastro::Socket:
        r_->Evento(quem_, "linha " + linha_ +
                              ": nada a aplicar numa conexão crua (vale a do servidor serial)");
        break;
      case MeioRastro::Arquivo:
        r_->Evento(quem_, t_->LeDoAparelho() ? "aplica a linha " + linha_ + " ao terminal"
                                             : "linha " + linha_ + ": não é um terminal");
        break;
    }
    Guarda("a linha não foi aplicada", [&] { t_->Configura(linha); });
  }
  bool LinhaPronta() override {
    bool pronta = false;
    Guarda("a linha não foi aplicada", [&] { pronta = t_->LinhaPronta(); });
    if (pronta && meio_ == MeioRastro::Rfc2217 && !std::exchange(confirmada_, true))
      r_->Evento(quem_, "o servidor confirmou a linha " + linha_);
    return pronta;
  }
  std::string MotivoDaLinha() const override { return t_->MotivoDaLinha(); }
  std::optional<rfc2217::Sessao::Linha> LinhaDoServidor() const override {
    return t_->LinhaDoServidor();
  }

  std::size_t Escreve(std::string_view dados) override {
    std::size_t n = 0;
    Guarda("falha ao escrever", [&] { n = t_->Escreve(dados); });
    if (n > 0) r_->Bytes(quem_, true, SemEscapes(dados.substr(0, n)));
    return n;
  }
  std::size_t Proprios() const override { return t_->Proprios(); }
  std::size_t NoSistema() const override { return t_->NoSistema(); }
  void DefineSemProgresso(std::chrono::milliseconds span) override { t_->DefineSemProgresso(span); }

  bool Recebe(BufferRecepcao& recepcao) override {
    const std::size_t antes = recepcao.dados.size();
    const std::uint64_t perdidos = recepcao.perdidos;
    // What came before a failure is shown too.
    const auto mostra = [&] {
      if (recepcao.dados.size() > antes)
        r_->Bytes(quem_, false, std::string_view(recepcao.dados).substr(antes));
      if (recepcao.perdidos > perdidos) r_->Perdidos(quem_, recepcao.perdidos - perdidos);
    };
    bool aberta = true;
    try {
      aberta = t_->Recebe(recepcao);
    } catch (const Problema& p) {
      mostra();
      r_->Evento(quem_, "falha ao receber: " + TextoDoProblema(p, uso_));
      throw;
    }
    mostra();
    if (!aberta && !std::exchange(encerrada_, true))
      r_->Evento(quem_, "o outro lado fechou a conexão");
    return aberta;
  }
  bool LeDoAparelho() const override { return t_->LeDoAparelho(); }
  void DescartaEntrada() override { t_->DescartaEntrada(); }
  std::optional<int> LinhasDeEstado() override {
    const auto l = t_->LinhasDeEstado();
    if (l) {
      char texto[64];
      std::snprintf(texto, sizeof texto, "linhas de estado da porta paralela: 0x%02x", *l & 0xff);
      r_->Evento(quem_, texto);
    }
    return l;
  }

  short Eventos(bool dados, bool resposta) const override { return t_->Eventos(dados, resposta); }
  void Verifica(short eventos, bool pendente) override {
    Guarda("a linha caiu", [&] { t_->Verifica(eventos, pendente); });
  }
  int Fd() const override { return t_->Fd(); }
  int TamanhoBuffer() const override { return t_->TamanhoBuffer(); }
  void Drena(std::chrono::milliseconds limite) override { t_->Drena(limite); }
  int Fecha(bool descartar) override {
    const int e = t_->Fecha(descartar);
    fechado_ = true;
    std::string texto = descartar ? "fechada, descartando o que não tinha saído" : "fechada";
    if (e != 0)
      texto += "; o aparelho informou um erro: " +
               TextoDoProblema({Problema::Tipo::Sistema, e, motivos::Fase::Escrevendo, {}}, uso_);
    r_->Evento(quem_, texto);
    return e;
  }

 private:
  // Runs `f`; a Problema is written down, with `onde`, on its way to the port.
  template <typename F>
  void Guarda(const char* onde, F&& f) {
    try {
      f();
    } catch (const Problema& p) {
      r_->Evento(quem_, std::string(onde) + ": " + TextoDoProblema(p, uso_));
      throw;
    }
  }

  // Over RFC 2217 every data 0xFF goes doubled; the trace shows the device's bytes. The pieces
  // taken follow one another, so an escape cut between two writes is told by `meioFF_`.
  std::string SemEscapes(std::string_view dados) {
    if (meio_ != MeioRastro::Rfc2217) return std::string(dados);
    std::string r;
    r.reserve(dados.size());
    for (const char c : dados) {
      if (static_cast<unsigned char>(c) != rfc2217::kIac) {
        r += c;
        meioFF_ = false;
      } else if (!std::exchange(meioFF_, !meioFF_)) {
        r += c;
      }
    }
    return r;
  }

  std::shared_ptr<Rastro> r_;
  std::unique_ptr<Transporte> t_;  // after r_: gone first, with the observer that writes to r_
  std::string quem_;
  UsoDaPorta uso_;
  MeioRastro meio_;
  std::string linha_;
  bool confirmada_ = false;  // the server's confirmation of the line is written once
  bool encerrada_ = false;   // the other side's closing is written once
  bool fechado_ = false;
  bool meioFF_ = false;
};

class Rastreados final : public Destinos {
 public:
  explicit Rastreados(std::unique_ptr<Destinos> d) : d_(std::move(d)) {}

  Instaladas Le() override { return d_->Le(); }
  Papel PapelDe(const Destino& destino) override { return d_->PapelDe(destino); }
  void Entrega(const Destino& destino, const std::string& bytes) override {
    if (!destino.bruto && gGuardaEnviados.load(std::memory_order_acquire)) {
      std::lock_guard g(gCapturaM);
      if (gBytesDasPaginas + bytes.size() <= gLimiteEnviados) {
        gPaginasEnviadas.push_back(bytes);
        gBytesDasPaginas += bytes.size();
      }
    }
    const auto r = Rastro::Abre();
    if (!r) return d_->Entrega(destino, bytes);
    const std::string quem = "impressora " + destino.nome;
    // A page is a PDF: its bytes tell a person nothing.
    if (destino.bruto) {
      r->Bytes(quem, true, bytes);
    } else {
      r->Evento(quem, "documento de páginas (PDF, " + Quantos(bytes.size()) + "), não transcrito");
    }
    try {
      d_->Entrega(destino, bytes);
    } catch (const Falha& f) {
      r->Evento(quem, "documento não entregue: " + f.descricao());
      throw;
    }
    r->Evento(quem, "documento entregue (" + Quantos(bytes.size()) + ")");
  }
  void Acompanha(std::chrono::seconds espera) override { d_->Acompanha(espera); }
  std::string Endereco(const Destino& destino) override { return d_->Endereco(destino); }
  std::string UltimaEntrega() override { return d_->UltimaEntrega(); }
  std::optional<Leitura> LeEstado(const std::string& nome) override { return d_->LeEstado(nome); }

 private:
  std::unique_ptr<Destinos> d_;
};

}  // namespace

std::shared_ptr<Rastro> Rastro::Abre() {
  const char* v = std::getenv(kVariavelRastro);
  const bool captura = gCapturando.load(std::memory_order_acquire) ||
                       gGuardaEnviados.load(std::memory_order_acquire);
  if ((v == nullptr || *v == '\0') && !captura) return nullptr;
  const std::string arquivo = v ? v : "";
  const int fd = arquivo.empty() ? -1 : AbreArquivo(arquivo);
  if (fd < 0 && !captura) return nullptr;
  return std::shared_ptr<Rastro>(new Rastro(fd, arquivo));
}

Rastro::Rastro(int fd, std::string arquivo) : fd_(fd), arquivo_(std::move(arquivo)) {}

Rastro::~Rastro() {
  if (fd_ >= 0) ::close(fd_);
}

void Rastro::Evento(std::string_view quem, std::string_view texto) {
  Grava(Cabeca(quem) + utf8::SemControles(texto) + "\n");
}

void Rastro::Bytes(std::string_view quem, bool enviados, std::string_view bytes,
                   std::string_view nota) {
  if (enviados && nota.empty() && gGuardaEnviados.load(std::memory_order_acquire)) {
    std::lock_guard g(gCapturaM);
    gEnviados.append(
        bytes.substr(0, gLimiteEnviados - std::min(gLimiteEnviados, gEnviados.size())));
  }
  const std::size_t partes = (bytes.size() + kBytesPorRegistro - 1) / kBytesPorRegistro;
  for (std::size_t i = 0; i < bytes.size(); i += kBytesPorRegistro) {
    const std::string_view pedaco = bytes.substr(i, kBytesPorRegistro);
    std::string r = Cabeca(quem) + (enviados ? "envia " : "recebe ") + Quantos(pedaco.size());
    if (!nota.empty()) r += " " + std::string(nota);
    if (partes > 1) {
      r += " (parte " + std::to_string(i / kBytesPorRegistro + 1) + " de " +
           std::to_string(partes) + ", " + Quantos(bytes.size()) + ")";
    }
    r += "\n";
    r += Despejo(pedaco, i);
    Grava(r);
  }
}

void Rastro::Perdidos(std::string_view quem, std::uint64_t n) {
  Grava(Cabeca(quem) + "recebe e perde " + Quantos(static_cast<std::size_t>(n)) +
        ": a entrada da porta estava cheia\n");
}

void Rastro::Grava(const std::string& registro) {
  if (fd_ >= 0) {
    // One write() per record: with O_APPEND the system puts it whole at the end, whoever
    // else writes to the file.
    std::size_t feito = 0;
    while (feito < registro.size()) {
      const ssize_t k = ::write(fd_, registro.data() + feito, registro.size() - feito);
      if (k > 0) {
        feito += static_cast<std::size_t>(k);
      } else if (k < 0 && errno == EINTR) {
        continue;
      } else {
        Avisa(arquivo_, motivos::DoArquivo(k < 0 ? errno : ENOSPC),
              "não foi possível gravar o rastro");
        ::close(std::exchange(fd_, -1));
        break;
      }
    }
  }
  if (!gCapturando.load(std::memory_order_acquire)) return;
  std::lock_guard g(gCapturaM);
  if (gCortada) return;
  if (gCaptura.size() + registro.size() > gLimite) {
    gCaptura += "(rastro cortado aqui: passou de " + std::to_string(gLimite / 1024) + " KB)\n";
    gCortada = true;
    return;
  }
  gCaptura += registro;
}

CapturaRastro::CapturaRastro(std::size_t limite) {
  std::lock_guard g(gCapturaM);
  gCaptura.clear();
  gLimite = limite;
  gCortada = false;
  gCapturando.store(true, std::memory_order_release);
}

CapturaRastro::~CapturaRastro() {
  std::lock_guard g(gCapturaM);
  gCapturando.store(false, std::memory_order_release);
  gCaptura.clear();
  gCaptura.shrink_to_fit();
}

std::string CapturaRastro::Texto() const {
  std::lock_guard g(gCapturaM);
  return gCaptura;
}

std::string Despejo(std::string_view bytes, std::size_t inicio) {
  static const char kHex[] = "0123456789abcdef";
  std::string r;
  r.reserve((bytes.size() / 16 + 1) * 80);
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "  %06zx  ", inicio + i);
    r += pos;
    std::string texto;
    for (std::size_t j = 0; j < 16; ++j) {
      if (j == 8) r += ' ';
      if (i + j < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i + j]);
        r += kHex[c >> 4];
        r += kHex[c & 15];
        r += ' ';
        texto += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.';
      } else {
        r += "   ";
      }
    }
    r += " |" + texto + "|\n";
  }
  return r;
}

std::unique_ptr<Transporte> Rastreado(std::unique_ptr<Transporte> t, std::shared_ptr<Rastro> rastro,
                                      std::string quem, UsoDaPorta uso, MeioRastro meio) {
  return std::make_unique<TransporteRastreado>(std::move(t), std::move(rastro), std::move(quem),
                                               uso, meio);
}

std::unique_ptr<Destinos> DestinosRastreados(std::unique_ptr<Destinos> d) {
  return std::make_unique<Rastreados>(std::move(d));
}

}  // namespace quorvelt

namespace quorvelt {

CapturaEnviados::CapturaEnviados(std::size_t limite) {
  std::lock_guard g(gCapturaM);
  gEnviados.clear();
  gPaginasEnviadas.clear();
  gBytesDasPaginas = 0;
  gLimiteEnviados = limite;
  gGuardaEnviados.store(true, std::memory_order_release);
}

CapturaEnviados::~CapturaEnviados() {
  std::lock_guard g(gCapturaM);
  gGuardaEnviados.store(false, std::memory_order_release);
  gEnviados.clear();
  gEnviados.shrink_to_fit();
  gPaginasEnviadas.clear();
  gPaginasEnviadas.shrink_to_fit();
  gBytesDasPaginas = 0;
}

std::string CapturaEnviados::Bytes() const {
  std::lock_guard g(gCapturaM);
  return gEnviados;
}

std::vector<std::string> CapturaEnviados::Paginas() const {
  std::lock_guard g(gCapturaM);
  return gPaginasEnviadas;
}

}  // namespace quorvelt
